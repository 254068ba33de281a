import com.quenlo.internalpush.LovPromotion;
import com.quenlo.marrowpin.HostRecord;
import com.quenlo.marrowpin.NetworkJNI;
import com.quenlo.marrowpin.tollagrand;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Loads libvortalin.so into this JVM, starts the game headless through nativeInit and checks what
 * crosses the bridge in both directions. Usage: VortalinHostTest full|missing PACKAGE_DIR WORK_DIR
 * [SERVER_PROGRAM] (with the whole host, the event records are then checked against that game server).
 * Exit status 0 when every check held.
 */
public final class VortalinHostTest {
    private static int failures = 0;
    private static int checks = 0;

    private static void check(boolean ok, String what) {
        ++checks;
        if (!ok) {
            ++failures;
            System.out.println("FAIL: " + what);
        }
    }

    private static void expect(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + ": expected <" + expected + "> got <" + actual + ">");
    }

    /** Runs one runner line; a line that fails is a failed check. */
    private static String run(String line) {
        String out = tollagrand.nativeCommand(line);
        check(out != null && !out.startsWith("error: "), "\"" + line + "\" ran: " + out);
        return out == null ? "" : out;
    }

    private static String dump() { return run("dump"); }

    private static int number(String dump, String field) {
        Matcher m = Pattern.compile("\"" + field + "\":(-?\\d+)").matcher(dump);
        return m.find() ? Integer.parseInt(m.group(1)) : Integer.MIN_VALUE;
    }

    private static List<Integer> list(String dump, String field) {
        Matcher m = Pattern.compile("\"" + field + "\":\\[([-0-9,]*)\\]").matcher(dump);
        List<Integer> values = new ArrayList<>();
        if (!m.find() || m.group(1).isEmpty()) return values;
        for (String v : m.group(1).split(",")) values.add(Integer.parseInt(v));
        return values;
    }

    private static int ruby() { return number(dump(), "ruby"); }

    private static List<String> since(String method, int from) {
        List<String> all = HostRecord.of(method);
        return all.subList(Math.min(from, all.size()), all.size());
    }

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        String packageDir = args[1];
        File work = new File(args[2]);
        System.loadLibrary("vortalin");

        // Before the game runs: every message is dropped, nothing breaks.
        tollagrand.doneIntMessage(122, 3, 0);
        tollagrand.doneGooPlayMessage(new byte[] {'y'});
        tollagrand.doneInappList("US$1");
        String early = tollagrand.nativeCommand("dump");
        check(early.startsWith("error: "), "a command before nativeInit is refused: " + early);

        if (mode.equals("missing")) {
            missingHost(work, packageDir);
        } else {
            fullHost(work, packageDir);
            if (args.length > 3) eventsReachTheServer(work, args[3]);
        }
        nullChecksInCompiledCode();
        run("frames 3");
        tollagrand.nativeQuit();
        tollagrand.doneIntMessage(119, 0, 0);
        secondGame(work, packageDir);
        System.out.println(checks + " checks, " + failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }

    /** A second game in the same JVM plays and saves the record of its own folder. */
    private static void secondGame(File work, String packageDir) {
        File data = freshDir(work, "second");
        tollagrand.nativeInit(data.getPath(), packageDir, 720, 1280);
        run("until scene=MainMenuScene within 20");
        expect(300, ruby(), "the rubies of a new record");
        tollagrand.doneIntMessage(122, 3, 0);
        expect(600, ruby(), "a purchase in the second game");
        check(new File(data, "savedGameData.txt").exists(), "the second game saves in its own folder");
        tollagrand.nativeQuit();
    }

    private static int lengthOf(int[] values) { return values.length; }

    /**
     * Compiled Java code meets its nulls through the JVM's own SIGSEGV handler, while the game
     * runs: the library must leave that handler in place (the JVM warns "handler modified" when it
     * does not, which the test run counts as a failure).
     */
    private static void nullChecksInCompiledCode() {
        int[] values = new int[3];
        long sum = 0;
        int caught = 0;
        for (int i = 0; i < 3_000_000; ++i) {
            try {
                sum += lengthOf(i % 1000 == 999 ? null : values);
            } catch (NullPointerException e) {
                ++caught;
            }
        }
        expect(3000, caught, "null pointers caught in compiled code");
        expect(3L * (3_000_000 - 3000), sum, "lengths summed in compiled code");
    }

    private static File freshDir(File work, String name) {
        File dir = new File(work, name);
        deleteTree(dir);
        check(dir.mkdirs(), "made " + dir);
        return dir;
    }

    private static void deleteTree(File f) {
        File[] children = f.listFiles();
        if (children != null) for (File c : children) deleteTree(c);
        f.delete();
    }

    private static void fullHost(File work, String packageDir) {
        // A writable folder with text outside ASCII: it travels into the game and back in the paths.
        File data = freshDir(work, "données-データ-Ω");
        String dir = data.getPath() + "/";
        NetworkJNI.language = "ja";
        tollagrand.nativeInit(data.getPath(), packageDir, 720, 1280);
        run("until scene=MainMenuScene within 20");

        // Reminders: the earlier ones withdrawn, five pairs scheduled from now.
        List<String> cancelled = HostRecord.of("cancelNotification");
        List<String> ids = new ArrayList<>();
        for (int id = 10000; id < 10010; ++id) ids.add(Integer.toString(id));
        expect(ids, cancelled, "reminders withdrawn");
        List<String> set = HostRecord.of("setNotify");
        expect(10, set.size(), "reminders scheduled");
        for (int k = 0; k < 5 && set.size() == 10; ++k) {
            long d = 259200000L * (k + 1);
            String[] first = set.get(2 * k).split("\\|");
            String[] second = set.get(2 * k + 1).split("\\|");
            expect(Integer.toString(10000 + 2 * k), first[0], "provocation id");
            expect(Long.toString(d + 86400000L), first[3], "provocation delay");
            expect(Integer.toString(10001 + 2 * k), second[0], "five id");
            expect(Long.toString(d), second[3], "five delay");
            expect("Vortalin", first[1], "reminder title");
            check(!first[2].isEmpty() && !first[2].startsWith("text_push"), "provocation text: " + first[2]);
            check(!second[2].isEmpty() && !second[2].startsWith("text_push"), "five text: " + second[2]);
            expect("0", first[4], "reminder flag");
        }

        // Saved-game service: connected on the main menu asks for the game slot.
        tollagrand.doneGooPlayMessage(new byte[] {'p', 0});
        tollagrand.doneGooPlayMessage(new byte[] {'p', 1});
        expect(Arrays.asList("1|SavedGame_GameInfo|" + dir + "savedGameData"), HostRecord.of("doSaveGame_LoadInfo"),
               "restore of the game slot, non-ASCII path intact");
        tollagrand.doneGooPlayMessage(new byte[] {'r', 2});
        tollagrand.doneGooPlayMessage(new byte[] {'r', 1});
        expect(1, HostRecord.of("doSaveGame_LoadInfo").size(), "'r' after the flag is set asks nothing");

        // Purchases.
        int base = ruby();
        List<Integer> items = list(dump(), "items");
        int toasts = HostRecord.of("doMsgToast").size();
        int saves = HostRecord.of("doSaveGame_SaveInfo").size();
        tollagrand.doneIntMessage(122, 3, 0);
        expect(base + 300, ruby(), "type 3 adds 300 rubies");
        expect(Arrays.asList("購入しました！"), since("doMsgToast", toasts), "purchase toast in Japanese");
        check(since("doSaveGame_SaveInfo", saves).contains("1|SavedGame_GameInfo|" + dir + "savedGameData.txt"),
              "the game file goes to slot 1: " + since("doSaveGame_SaveInfo", saves));
        tollagrand.doneIntMessage(122, 9, 0);
        String after9 = dump();
        expect(base + 5300, number(after9, "ruby"), "package 1 rubies");
        List<Integer> items9 = list(after9, "items");
        expect(items.get(1) + 15, items9.get(1), "package 1 shakes");
        expect(items.get(2) + 15, items9.get(2), "package 1 add-balls");
        tollagrand.doneIntMessage(122, 10, 0);
        String after10 = dump();
        expect(base + 17300, number(after10, "ruby"), "package 2 rubies");
        expect(items.get(1) + 48, list(after10, "items").get(1), "package 2 shakes");
        tollagrand.doneIntMessage(122, 5, 1);
        tollagrand.doneIntMessage(122, 11, 0);
        tollagrand.doneIntMessage(122, -3, 0);
        expect(base + 17300, ruby(), "failures and unknown products grant nothing");
        toasts = HostRecord.of("doMsgToast").size();
        tollagrand.doneIntMessage(118, 50, 0);
        tollagrand.doneIntMessage(118, -1, 0);
        tollagrand.doneIntMessage(119, 0, 0);
        expect(base + 17370, ruby(), "118 and 119 rubies");
        expect(Arrays.asList("SUCCESS", "FAIL"), since("doMsgToast", toasts), "118 toasts");
        tollagrand.doneIntMessage(999, 1, 2);
        tollagrand.doneIntMessage(-1, 1, 2);
        tollagrand.doneIntMessage(256 + 119, 0, 0);
        expect(base + 17390, ruby(), "the code is one byte: 375 is 119");

        // A host method that throws: the exception is cleared in the game and the call has no effect.
        HostRecord.throwing.add("doMsgToast");
        try {
            tollagrand.doneIntMessage(118, 5, 0);
            check(true, "a throwing host method leaves no exception behind");
        } catch (Throwable t) {
            check(false, "exception escaped the bridge: " + t);
        }
        HostRecord.throwing.clear();
        expect(base + 17395, ruby(), "the grant stands although the toast failed");

        // Price lists and achievement lists, well-formed and not.
        tollagrand.doneInappList("-1");
        tollagrand.doneInappList("US$1|US$2|");
        tollagrand.doneInappList("¥100|¥200|¥300");
        tollagrand.doneInappList("1|2|3|4|5|6|7|8|9|10|11|12|13");
        StringBuilder huge = new StringBuilder();
        for (int i = 0; i < 10000; ++i) huge.append("p").append(i).append('|');
        tollagrand.doneInappList(huge.toString());
        tollagrand.doneInappList("");
        tollagrand.doneInappList("\uD800 lone surrogate|\uDFFF");
        tollagrand.doneAchievementList("0|1|1|1|1");
        tollagrand.doneAchievementList("");
        tollagrand.doneAchievementList("x|||9");

        // Game-service events, odd byte arrays, versus texts.
        tollagrand.doneGooPlayMessage(new byte[0]);
        tollagrand.doneGooPlayMessage(null);
        tollagrand.doneGooPlayMessage(new byte[] {'p'});
        tollagrand.doneGooPlayMessage(new byte[] {'p', 1, 7, 7});
        tollagrand.doneGooPlayMessage(new byte[] {'z', 1});
        tollagrand.doneGooPlayMessage(new byte[] {(byte) 0xff, 1});
        tollagrand.doneCountryCode(82);
        tollagrand.doneLangageCode(1);
        tollagrand.doneGooPlayNation("jp");
        tollagrand.doneGooPlayEnemyName("Ünïcødé 名前 \uD83D\uDE00");
        tollagrand.doneGooPlayEnemyNation("kr");
        tollagrand.doneEnemyBlockPos("1,2,x,,3");
        tollagrand.doneEnemyBlockPos(huge.toString());
        tollagrand.doneVideoCallback(2);
        tollagrand.doneVideoCallback(-7);
        tollagrand.afterFbLogin("whatever");
        List<String> handshake = HostRecord.of("doJniMessage");
        check(handshake.contains("21|0|0"), "the opponent's name starts the handshake");
        check(handshake.contains("22|0|0"), "the opponent's nation ends it with the own info");
        run("frames 5");

        // Invitations: not on the main menu, over a game it pauses the game.
        tollagrand.doneGooPlayMessage(new byte[] {'n', 0});
        run("frames 10");
        check(!list(dump(), "popups").contains(1212), "no invitation over the main menu");
        run("start classic");
        run("until scene=VortalinGame within 10");
        run("seconds 3");
        tollagrand.doneGooPlayMessage(new byte[] {'n', 0});
        run("frames 10");
        check(list(dump(), "popups").contains(1212), "the invitation shows over a game: " + dump());
        tollagrand.doneGooPlayMessage(new byte[] {'t', 0});
        run("frames 2");
        check(!list(dump(), "popups").contains(1212), "a withdrawn invitation goes");

        // The frame renders offscreen inside the JVM.
        File shot = new File(work, "game.png");
        shot.delete();
        run("screenshot " + shot.getPath());
        check(shot.length() > 1000, "a screenshot from inside the JVM: " + shot.length() + " bytes");

        String bad = tollagrand.nativeCommand("no such command");
        check(bad.startsWith("error: "), "a bad line answers an error: " + bad);
        String device = "";
        for (String call : HostRecord.calls) if (call.equals("getLanguage")) device = call;
        check(!device.isEmpty(), "the device language was asked of the host");
    }

    /** Runs a program to its end and answers what it printed. */
    private static String output(String... command) throws Exception {
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        check(p.waitFor() == 0, "ran " + String.join(" ", command));
        return out;
    }

    /**
     * The records the game hands to reportData go to the game server's /event: while no server
     * answers they wait, then every one is listed by the server exactly as the game wrote it.
     */
    private static void eventsReachTheServer(File work, String serverProgram) throws Exception {
        LovPromotion.setEventServer("http://127.0.0.1:1");
        int before = HostRecord.of("reportData").size();
        // A classic game left early: its break-off record.
        run("start classic");
        run("until game.order=3 within 10");
        run("press 7");
        run("seconds 1");
        run("press 8");
        run("seconds 1");
        run("press 2");
        run("until scene=MainMenuScene within 10");
        List<String> made = since("reportData", before);
        check(made.stream().anyMatch(r -> r.startsWith("kyx_stage|") && r.contains("&state=3&")),
              "the break-off reached the host: " + made);
        check(!LovPromotion.flushEvents(500), "nothing is stored without a server");
        check(LovPromotion.pendingEvents() >= made.size(), "the records wait: " + LovPromotion.pendingEvents());

        File db = new File(work, "events.db");
        db.delete();
        String url = "sqlite:" + db.getPath();
        Process server = new ProcessBuilder(serverProgram, "--listen", "127.0.0.1:0", "--db", url, "--quiet")
                             .redirectError(ProcessBuilder.Redirect.DISCARD)
                             .start();
        try {
            String first = new BufferedReader(
                new InputStreamReader(server.getInputStream(), StandardCharsets.UTF_8)).readLine();
            check(first != null && first.startsWith("listening on "), "the server started: " + first);
            if (first == null) return;
            LovPromotion.setEventServer("http://" + first.substring("listening on ".length()));
            check(LovPromotion.flushEvents(20000), "every record stored");
            String listing = output(serverProgram, "admin", "--db", url, "events");
            int at = 0;
            for (String record : made) {
                String content = record.substring(record.indexOf('|') + 1);
                int found = listing.indexOf("\"content\":\"" + content + "\"", at);
                check(found >= 0, "listed in the order made: " + record);
                if (found >= 0) at = found;
            }
        } finally {
            server.destroy();
            server.waitFor();
        }
    }

    private static void missingHost(File work, String packageDir) {
        File data = freshDir(work, "missing");
        tollagrand.nativeInit(data.getPath(), packageDir, 720, 1280);
        run("until scene=MainMenuScene within 20");
        int base = ruby();
        tollagrand.doneIntMessage(122, 3, 0);
        expect(base + 300, ruby(), "purchases work without a toast method");
        tollagrand.doneGooPlayMessage(new byte[] {'p', 1});
        tollagrand.doneIntMessage(122, 1, 0);
        tollagrand.doneGooPlayEnemyName("x");
        check(HostRecord.of("doJniMessage").contains("21|0|0"), "the methods that exist still work");
        run("frames 3");
    }
}
