package com.quenlo.marrowpin;

/** A host that lacks most of its utility methods: the game must use its defaults. */
public final class NetworkJNI {
    private NetworkJNI() {}

    public static void doJniMessage(int code, int a, int b) { HostRecord.record("doJniMessage", code, a, b); }
}
