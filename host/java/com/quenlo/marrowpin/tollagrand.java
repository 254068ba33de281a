package com.quenlo.marrowpin;

/** The activity class: the store and the videos the game asks for, and the game's native methods. */
public final class tollagrand {
    private tollagrand() {}

    public static boolean videoAvailable = true;

    public static void getProduceInfos() { HostRecord.record("getProduceInfos"); }
    public static boolean isVideoAvailable() { HostRecord.record("isVideoAvailable"); return videoAvailable; }
    public static void showVideo() { HostRecord.record("showVideo"); }

    // The host's messages into the game.
    public static native void doneGooPlayMessage(byte[] message);
    public static native void doneCountryCode(int code);
    public static native void doneLangageCode(int code);
    public static native void doneGooPlayEnemyName(String name);
    public static native void doneGooPlayEnemyNation(String nation);
    public static native void doneGooPlayNation(String nation);
    public static native void doneEnemyBlockPos(String list);
    public static native void doneIntMessage(int code, int a, int b);
    public static native void donePurchaseReceipt(String receipt);
    public static native void doneVideoCallback(int result);
    public static native void doneInappList(String list);
    public static native void doneAchievementList(String list);
    public static native void afterFbLogin(String text);

    // Running the game without a window.
    public static native void nativeInit(String writableDir, String packageDir, int width, int height);
    public static native String nativeCommand(String line);
    public static native void nativeQuit();
}
