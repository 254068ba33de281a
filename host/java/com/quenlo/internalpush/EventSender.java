package com.quenlo.internalpush;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.UUID;

/**
 * The test host's own way to the game server's event service. Records wait in a bounded queue
 * (past the cap the oldest is dropped and counted) and go out in batches to BASE/event from a
 * thread of this sender's, so that handing a record over never waits for the network. A batch
 * the server does not store stays queued and is tried again after a pause; the server keeps a
 * record resent after a lost answer once, by its id. Owned by LovPromotion; any thread.
 */
final class EventSender {
    static final int CAP = 2000;
    static final int BATCH = 50;
    private static final long INTERVAL_MS = 200;
    private static final long RETRY_MS = 2000;

    private final String idPrefix = "jhost-" + UUID.randomUUID() + "-";
    private record Entry(long seq, String json) {}

    private final ArrayDeque<Entry> records = new ArrayDeque<>();
    private URI target;
    private long nextSeq = 1;
    private long dropped = 0;
    private boolean inFlight = false;
    private long attempts = 0;
    private long lastFailedAttempt = 0;
    private long notBefore = 0;

    EventSender(String baseUrl) {
        setServer(baseUrl);
        Thread worker = new Thread(this::work, "event-sender");
        worker.setDaemon(true);
        worker.start();
    }

    synchronized void setServer(String baseUrl) {
        target = URI.create(baseUrl.replaceAll("/+$", "") + "/event");
        notBefore = 0;
        notifyAll();
    }

    synchronized void add(String table, String content) {
        long seq = nextSeq++;
        records.addLast(new Entry(seq, "{\"id\":" + quoted(idPrefix + seq) + ",\"table\":" + quoted(table)
                                           + ",\"content\":" + quoted(content) + ",\"time\":"
                                           + System.currentTimeMillis() + "}"));
        while (records.size() > CAP) {
            records.removeFirst();
            ++dropped;
        }
        notifyAll();
    }

    synchronized int pending() { return records.size(); }

    synchronized long dropped() { return dropped; }

    /**
     * Sends at once and waits up to timeoutMs for every queued record to be stored; false when
     * time ran out or a batch sent from now on came back refused or lost (the records then stay
     * queued).
     */
    synchronized boolean flush(long timeoutMs) throws InterruptedException {
        long deadline = System.currentTimeMillis() + timeoutMs;
        long from = attempts;
        notBefore = 0;
        notifyAll();
        while (!records.isEmpty() || inFlight) {
            long left = deadline - System.currentTimeMillis();
            if (left <= 0 || lastFailedAttempt > from) return false;
            wait(left);
        }
        return true;
    }

    private void work() {
        for (;;) {
            String body;
            long lastSeq = 0;
            URI uri;
            synchronized (this) {
                try {
                    while (records.isEmpty() || System.currentTimeMillis() < notBefore) {
                        long delay = records.isEmpty() ? 0 : Math.max(1, notBefore - System.currentTimeMillis());
                        wait(delay);
                    }
                } catch (InterruptedException e) {
                    return;
                }
                List<String> batch = new ArrayList<>();
                for (Entry record : records) {
                    if (batch.size() == BATCH) break;
                    batch.add(record.json());
                    lastSeq = record.seq();
                }
                body = "{\"records\":[" + String.join(",", batch) + "],\"dropped\":" + dropped + "}";
                uri = target;
                inFlight = true;
                ++attempts;
            }
            boolean stored = post(uri, body);
            synchronized (this) {
                inFlight = false;
                if (!stored) lastFailedAttempt = attempts;
                if (stored) {
                    // What the cap dropped while the batch was out is already gone.
                    while (!records.isEmpty() && records.peekFirst().seq() <= lastSeq) records.removeFirst();
                    notBefore = System.currentTimeMillis() + (records.size() >= BATCH ? 0 : INTERVAL_MS);
                } else {
                    notBefore = System.currentTimeMillis() + RETRY_MS;
                }
                notifyAll();
            }
        }
    }

    /**
     * One batch, on a connection of its own that closes with the answer (batches are seconds
     * apart, and an idle kept-alive connection would hold up a server that is stopping).
     */
    private static boolean post(URI uri, String body) {
        HttpURLConnection connection = null;
        try {
            connection = (HttpURLConnection) uri.toURL().openConnection();
            connection.setConnectTimeout(5000);
            connection.setReadTimeout(15000);
            connection.setDoOutput(true);
            connection.setRequestMethod("POST");
            connection.setRequestProperty("Content-Type", "application/json");
            connection.setRequestProperty("Connection", "close");
            byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
            connection.setFixedLengthStreamingMode(bytes.length);
            try (OutputStream out = connection.getOutputStream()) {
                out.write(bytes);
            }
            if (connection.getResponseCode() != 200) return false;
            try (InputStream in = connection.getInputStream()) {
                return new String(in.readAllBytes(), StandardCharsets.UTF_8).contains("\"code\":0");
            }
        } catch (IOException | IllegalArgumentException e) {
            return false;
        } finally {
            if (connection != null) connection.disconnect();
        }
    }

    /** A JSON string: quotes, backslashes and control characters escaped, the rest as it is. */
    static String quoted(String text) {
        StringBuilder out = new StringBuilder(text.length() + 2).append('"');
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20) {
                out.append(String.format("\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.append('"').toString();
    }
}
