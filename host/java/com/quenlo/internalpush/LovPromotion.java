package com.quenlo.internalpush;

import com.quenlo.marrowpin.HostRecord;

/** The maker's report class: network state and event reports. */
public final class LovPromotion {
    private LovPromotion() {}

    public static int networkState = 1;

    public static int getNetworkState() { HostRecord.record("getNetworkState"); return networkState; }
    public static void reportData(String table, String content) { HostRecord.record("reportData", table, content); }
}
