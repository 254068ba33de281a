package com.quenlo.internalpush;

import com.quenlo.marrowpin.HostRecord;

/** The maker's report class: network state and event reports. */
public final class LovPromotion {
    private LovPromotion() {}

    public static int networkState = 1;
    private static EventSender events;

    public static int getNetworkState() { HostRecord.record("getNetworkState"); return networkState; }

    /** Recorded, and handed to the game server's event service once setEventServer named one. */
    public static void reportData(String table, String content) {
        HostRecord.record("reportData", table, content);
        EventSender sender;
        synchronized (LovPromotion.class) { sender = events; }
        if (sender != null) sender.add(table, content);
    }

    /** The game server that reportData's records go to (its base URL); records still queued follow. */
    public static synchronized void setEventServer(String baseUrl) {
        if (events == null) {
            events = new EventSender(baseUrl);
        } else {
            events.setServer(baseUrl);
        }
    }

    /** Records not yet stored by the server. */
    public static synchronized int pendingEvents() { return events == null ? 0 : events.pending(); }

    /** Waits up to timeoutMs for the queued records to be stored; false if some still wait. */
    public static boolean flushEvents(long timeoutMs) throws InterruptedException {
        EventSender sender;
        synchronized (LovPromotion.class) { sender = events; }
        return sender == null || sender.flush(timeoutMs);
    }
}
