package com.quenlo.marrowpin;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/** What the test host was told, one line per call, and the methods told to throw. */
public final class HostRecord {
    private HostRecord() {}

    public static final List<String> calls = new ArrayList<>();
    public static final Set<String> throwing = new HashSet<>();

    public static void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method);
        for (Object arg : args) line.append('|').append(arg);
        calls.add(line.toString());
        if (throwing.contains(method)) throw new IllegalStateException("test host refuses " + method);
    }

    /** The calls of one method, without the method name, oldest first. */
    public static List<String> of(String method) {
        List<String> found = new ArrayList<>();
        for (String call : calls) {
            if (call.equals(method)) found.add("");
            else if (call.startsWith(method + "|")) found.add(call.substring(method.length() + 1));
        }
        return found;
    }
}
