#include "progress/RecordStore.h"

void recordStore_SaveNotWrittenYet(int /*kind*/, int /*value*/) {}
