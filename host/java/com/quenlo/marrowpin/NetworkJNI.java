package com.quenlo.marrowpin;

/** The host's utility class, as the game calls it: device information, reminders, toasts, messages, saved games. */
public final class NetworkJNI {
    private NetworkJNI() {}

    public static String androidId = "test-device-0001";
    public static String versionName = "9.8.7";
    public static int versionCode = 987;
    public static String packageName = "com.quenlo.marrowpin";
    public static String filesDir = "/tmp";
    public static String language = "en";

    public static String getAndroidID() { HostRecord.record("getAndroidID"); return androidId; }
    public static String getVersionName() { HostRecord.record("getVersionName"); return versionName; }
    public static int getVersionCode() { HostRecord.record("getVersionCode"); return versionCode; }
    public static String getPackageName() { HostRecord.record("getPackageName"); return packageName; }
    public static String getFilesDir() { HostRecord.record("getFilesDir"); return filesDir; }
    public static boolean getWrite() { HostRecord.record("getWrite"); return true; }
    public static String getLanguage() { HostRecord.record("getLanguage"); return language; }

    public static void setNotify(int id, String title, String text, long delay, int flag) {
        HostRecord.record("setNotify", id, title, text, delay, flag);
    }
    public static void cancelNotification(int id) { HostRecord.record("cancelNotification", id); }
    public static void doJniMessage(int code, int a, int b) { HostRecord.record("doJniMessage", code, a, b); }
    public static void doStringMessage(int code, String text) { HostRecord.record("doStringMessage", code, text); }
    public static void doMsgToast(String text) { HostRecord.record("doMsgToast", text); }
    public static void doSaveGame_SaveInfo(int kind, String name, String path) {
        HostRecord.record("doSaveGame_SaveInfo", kind, name, path);
    }
    public static void doSaveGame_LoadInfo(int kind, String name, String path) {
        HostRecord.record("doSaveGame_LoadInfo", kind, name, path);
    }
    public static void doEmail() { HostRecord.record("doEmail"); }
}
