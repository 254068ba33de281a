/*
 * Turns each parsed request into an answer, reading and changing accounts through a Store
 * transaction. operation() is the main path: it checks headers and token, loads the account, hands
 * it to the branch its requestKey selects, and commits when the HTTP status is 200. A refusal in
 * the game's own terms therefore travels as status 200 with a non-zero code, so that the state it
 * leaves behind is saved. The account's lastSeq and outOfSync tie the branches together: batches
 * advance the first, a refused batch or push sets the second, and a pull or an accepted push
 * clears it.
 */
#include "server/Service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>

#include "base/Dates.h"
#include "server/Operations.h"

namespace server {
namespace {

// Wall-clock milliseconds since the epoch; callers divide by 1000 before asking for a UTC day.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes the high four bits of each byte first, so 0xa7 becomes "a7". Sixteen random bytes give
// the 32 characters that isHex32 accepts.
std::string hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// Refuses empty text, signs and spaces as well as letters. The length limit also guards
// conversions: 18 digits always fit a signed 64-bit integer, so std::stoll cannot overflow on a
// user id that passed.
bool isDigits(const std::string& text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Upper-case digits are refused, because hex() writes tokens in lower case and the hash is taken
// over the text, where "A" and "a" differ.
bool isHex32(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The headers every request of the game may carry: when present they must be
// what the game sends.
std::optional<std::string> checkCommonHeaders(const Call& call) {
    struct Rule {
        const char* name;
        bool (*ok)(const std::string&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Rule.
    // The number given to isDigits is a limit on length, not on value.
    static const Rule rules[] = {
        {"gameid", [](const std::string& v) { return v == "1264"; }},
        {"protocolVer", [](const std::string& v) { return v == "1"; }},
        {"protocol", [](const std::string& v) { return v == "1"; }},
        {"platform", [](const std::string& v) { return isDigits(v, 4); }},
        {"platformkind", [](const std::string& v) { return isDigits(v, 4); }},
        {"version", [](const std::string& v) { return isDigits(v, 10); }},
        {"timestamp", [](const std::string& v) { return isDigits(v, 19); }},
        {"scene", [](const std::string& v) { return v.empty() || isDigits(v, 5); }},
        {"channelId", [](const std::string& v) { return !v.empty() && v.size() <= 32; }},
        {"device", [](const std::string& v) { return v.size() <= 128; }},
    };
    for (const Rule& rule : rules) {
        const std::string* value = call.header(rule.name);
        // An absent header passes. The first bad one ends the check, and the reason names the
        // header without repeating its value.
        if (value && !rule.ok(*value)) return std::string("bad header ") + rule.name;
    }
    return std::nullopt;
}

// Runs fill against a writer over a fresh buffer and returns the text. The callback must close
// each object and array it opens, or the result is incomplete JSON.
std::string writeJson(const std::function<void(rapidjson::Writer<rapidjson::StringBuffer>&)>& fill) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    fill(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Builds the batch answer, such as {"code":1,"acked":8}. The needFix key is left out altogether
// when it is false. The status is 200 for a refusal too, which makes operation() commit the
// account's new state.
Answer ackAnswer(Call& call, int code, std::int64_t acked, bool needFix) {
    call.code = code;
    call.hasCode = true;
    return {200, writeJson([&](auto& w) {
                w.StartObject();
                w.Key("code");
                w.Int(code);
                w.Key("acked");
                w.Int64(acked);
                if (needFix) {
                    w.Key("needFix");
                    w.Bool(true);
                }
                w.EndObject();
            })};
}

}  // namespace

// Appends to ops while it checks, so after a failure ops may hold the operations that preceded the
// bad one; the caller must then discard it. Success guarantees at least one operation and strictly
// rising seqs, which operation() relies on when it takes ops.back() as the highest.
std::optional<std::string> readBatch(const std::string& text, std::size_t maxBatch,
                                     std::vector<BatchOp>& ops) {
    rapidjson::Document doc;
    if (const base::json::Error bad = base::json::read(text, doc); bad != base::json::Error::None)
        return std::string("the batch is ") + base::json::describe(bad);
    if (!doc.IsObject()) return std::string("the batch is not an object");
    auto list = doc.FindMember("ops");
    if (list == doc.MemberEnd() || !list->value.IsArray()) return std::string("no ops array");
    const auto& array = list->value.GetArray();
    if (array.Empty()) return std::string("an empty batch");
    if (array.Size() > maxBatch) return "more than " + std::to_string(maxBatch) + " operations";
    // Each seq is at least 1, so starting from 0 lets any valid first seq through.
    std::int64_t previous = 0;
    for (const auto& item : array) {
        if (!item.IsObject()) return std::string("an operation is not an object");
        auto seq = item.FindMember("seq");
        auto path = item.FindMember("path");
        auto body = item.FindMember("body");
        // The tests run left to right, so GetInt64 is reached only for a value that is a 64-bit
        // integer. The upper bound, 2^53, is the end of the range in which a double holds every
        // integer exactly.
        if (seq == item.MemberEnd() || !seq->value.IsInt64() || seq->value.GetInt64() < 1 ||
            seq->value.GetInt64() > (std::int64_t(1) << 53))
            return std::string("seq is not a positive integer");
        if (path == item.MemberEnd() || !path->value.IsString() || path->value.GetStringLength() > 64)
            return std::string("path is not a short string");
        if (body == item.MemberEnd() || !body->value.IsString()) return std::string("body is not a string");
        std::int64_t s = seq->value.GetInt64();
        // Gaps are allowed but repeats are not: 3, 5, 9 passes, while 3, 3 is refused.
        if (s <= previous) return std::string("seqs out of order");
        previous = s;
        // The explicit lengths keep text whole even if it contains an escaped NUL character.
        ops.push_back({s, std::string(path->value.GetString(), path->value.GetStringLength()),
                       std::string(body->value.GetString(), body->value.GetStringLength())});
    }
    return std::nullopt;
}

// Accepts an empty array, with which videos() merely reports what is left. As in readBatch,
// commands may be partly filled when a reason is returned.
std::optional<std::string> readVideoCommands(const std::string& text, std::vector<VideoCommand>& commands) {
    rapidjson::Document doc;
    if (base::json::read(text, doc) != base::json::Error::None || !doc.IsArray())
        return std::string("the commands are not a JSON array");
    if (doc.Size() > 16) return std::string("too many commands");
    for (const auto& command : doc.GetArray()) {
        if (!command.IsObject()) return std::string("a command is not an object");
        auto key = command.FindMember("key");
        // The misspelt name is the one the request carries, so correcting it here would make every
        // command fail.
        auto verb = command.FindMember("commond");
        if (key == command.MemberEnd() || !key->value.IsString() || verb == command.MemberEnd() ||
            !verb->value.IsString())
            return std::string("a command lacks key or commond");
        std::string_view k(key->value.GetString(), key->value.GetStringLength());
        std::string_view v(verb->value.GetString(), verb->value.GetStringLength());
        // Both flags start false, meaning a status query for playVideo; the branches below set
        // what differs and refuse any other word.
        VideoCommand c;
        if (k == "signVideo")
            c.sign = true;
        else if (k != "playVideo")
            return std::string("unknown video kind");
        if (v == "consume")
            c.consume = true;
        else if (v != "status")
            return std::string("unknown video command");
        commands.push_back(c);
    }
    return std::nullopt;
}

// Returns 64 lower-case hex characters, the form in which account token hashes are stored and
// compared. A failed digest throws, so no caller can go on with an empty or partial hash.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256 failed");
    return hex(digest, size);
}

// Makes the same checks as operation() but returns just the user id. It changes nothing, so its
// transaction is never committed.
std::optional<std::int64_t> authenticate(Store& store, const std::string* userText, const std::string* token,
                                         std::string& why) {
    if (!userText || !token || !isDigits(*userText, 18) || !isHex32(*token)) {
        why = "no valid userId and token";
        return std::nullopt;
    }
    const std::int64_t user = std::stoll(*userText);
    const std::string hash = sha256Hex(*token);
    auto tx = store.begin();
    std::optional<Account> account = tx->lockAccount(user);
    // The order matters: a missing account must be caught before it is dereferenced, and the
    // lengths must agree before CRYPTO_memcmp reads hash.size() bytes from both sides. That
    // function's running time does not depend on where the bytes differ.
    if (!account || account->revoked || account->tokenHash.size() != hash.size() ||
        CRYPTO_memcmp(account->tokenHash.data(), hash.data(), hash.size()) != 0) {
        why = "unknown user, revoked user or wrong token";
        return std::nullopt;
    }
    return user;
}

// Asks the database on each call, so a server that runs but cannot reach its store answers 503.
Answer Service::health(Call& call) {
    if (!store_.ping()) return codeAnswer(call, 503, -3, "database unavailable");
    call.code = 0;
    call.hasCode = true;
    return {200, R"({"status":"ok"})"};
}

// Creates a guest account. Just the token's hash is stored, so this answer is the one place the
// token itself appears, and it cannot be read back from the account later.
Answer Service::login(Call& call) {
    if (auto bad = checkCommonHeaders(call)) return codeAnswer(call, 400, -2, *bad);
    unsigned char bytes[16];
    // RAND_bytes reports success with 1. Going on after a failure would issue a token made from
    // uninitialized bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    std::string token = hex(bytes, sizeof bytes);
    auto tx = store_.begin();
    std::int64_t id = tx->createAccount(sha256Hex(token), nowMs());
    // Committed before the answer is built, so the id and token handed out belong to an account
    // that is already stored.
    tx->commit();
    call.user = id;
    return {200, writeJson([&](auto& w) {
                w.StartObject();
                w.Key("status");
                w.String("ok");
                w.Key("id");
                w.Int64(id);
                w.Key("token");
                w.String(token.c_str());
                w.EndObject();
            })};
}

// Cheap checks come first: key, headers and the shape of the credentials are settled before a
// transaction is opened. Each early return after that point leaves the transaction uncommitted.
Answer Service::operation(Call& call) {
    const std::string* key = call.header("requestKey");
    if (!key) return codeAnswer(call, 400, -2, "no requestKey");
    // Set before the key is validated, so an unknown key is noted on the call too, cut to eight
    // characters.
    call.key = key->substr(0, 8);
    if (*key != "1001" && *key != "1002" && *key != "1003" && *key != "1007" && *key != "1008")
        return codeAnswer(call, 400, -2, "unknown requestKey");
    if (auto bad = checkCommonHeaders(call)) return codeAnswer(call, 400, -2, *bad);

    // Authentication: the user id names a live account whose token hashes to
    // the stored hash. Every failure looks the same to the client.
    const std::string* userText = call.header("userId");
    const std::string* token = call.header("token");
    if (!userText || !token || !isDigits(*userText, 18) || !isHex32(*token))
        return codeAnswer(call, 401, -999, "no valid userId and token");
    std::int64_t user = std::stoll(*userText);
    std::string hash = sha256Hex(*token);

    // Read what can be read before the account is locked.
    std::vector<BatchOp> ops;
    if (*key == "1003") {
        if (auto bad = readBatch(call.body, settings_.maxBatch, ops)) return codeAnswer(call, 400, -2, *bad);
        call.ops = static_cast<int>(ops.size());
    }

    // The account is loaded and later written through this one transaction, so the lastSeq that
    // decides which operations are new is the same one that gets advanced.
    auto tx = store_.begin();
    std::optional<Account> account = tx->lockAccount(user);
    if (!account || account->revoked || account->tokenHash.size() != hash.size() ||
        CRYPTO_memcmp(account->tokenHash.data(), hash.data(), hash.size()) != 0)
        return codeAnswer(call, 401, -999,
                          !account           ? "unknown user"
                          : account->revoked ? "revoked user"
                                             : "wrong token");
    // Set only once the token has matched, so call.user never carries an id that was merely
    // claimed.
    call.user = user;

    Answer answer;
    if (*key == "1001") {
        answer = push(call, *tx, *account);
    } else if (*key == "1002") {
        answer = pull(call, *tx, *account);
    } else if (*key == "1003") {
        // Applied in order, each at most once: what is at or below the last
        // handled seq was applied (or refused) before. The answer names the
        // last handled seq, which may lie beyond the batch when a device
        // numbers its operations afresh (its cache was lost): it then numbers
        // on from there instead of having its new operations skipped.
        std::int64_t acked = ops.back().seq;
        // Counts the operations not handled before. With lastSeq 5 and seqs 4, 5, 6, 7, fresh is 2
        // and acked is 7.
        std::size_t fresh = 0;
        for (const BatchOp& op : ops)
            if (op.seq > account->lastSeq) ++fresh;
        // Nothing is applied while the account is out of sync. The new operations are counted as
        // refused and still acknowledged, so they are skipped if they are sent again after the
        // account recovers.
        if (account->outOfSync) {
            account->refused += static_cast<std::int64_t>(fresh);
            // The maximum keeps lastSeq from moving backwards: a batch of 1 to 3 against lastSeq
            // 40 is answered with 40.
            account->lastSeq = std::max(account->lastSeq, acked);
            answer = ackAnswer(call, 1, account->lastSeq, false);
            // A batch made up wholly of repeats is not noted as an error.
            if (fresh) call.error = "out of sync";
        } else if (!account->record) {
            // With no record there is nothing to apply the operations to, so they are counted and
            // acknowledged, and needFix asks the device to push its record.
            account->noted += static_cast<std::int64_t>(fresh);
            account->lastSeq = std::max(account->lastSeq, acked);
            answer = ackAnswer(call, 0, account->lastSeq, true);
        } else {
            std::string error;
            auto copy = record::Record::parse(*account->record, settings_.limits, error);
            // Throwing skips the commit, so a stored record that cannot be read is left as it was.
            if (!copy) throw std::runtime_error("stored record unreadable: " + error);
            int code = 0;
            // A working copy of the reward counters, which the operations reach through
            // context.rewards. It must be written back to the account after the loop or the day's
            // counts are lost.
            RewardCounts rewards{account->rewardDay, account->shopVideoRewards, account->checkInVideoRewards};
            OperationContext context;
            context.limits = settings_.limits;
            // Read once, so every operation of the batch, its receipts and the ruby statistics
            // share one moment even if midnight passes meanwhile.
            context.nowMs = nowMs();
            context.shopVideosPerDay = settings_.playVideosPerDay;
            context.checkInVideosPerDay = settings_.signVideosPerDay;
            context.rewards = &rewards;
            context.storeKey = settings_.storeKey;
            // The claim goes through the same transaction as the record, so a receipt is not left
            // claimed when the batch fails to commit. The references captured are valid because tx
            // and context outlive the loop.
            context.claimReceipt = [&tx, user, &context](const std::string& order) {
                return tx->claimReceipt(order, user, context.nowMs);
            };
            std::map<std::string, std::int64_t> rubyCounts;
            for (std::size_t i = 0; i < ops.size(); ++i) {
                const BatchOp& op = ops[i];
                // Skips what an earlier batch handled, which makes resending a batch harmless.
                if (op.seq <= account->lastSeq) continue;
                const std::int64_t rubiesBefore = (*copy)[record::Member::Ruby].number;
                OperationOutcome outcome = applyOperation(*copy, op.path, op.body, context);
                // The first operation not applied ends the batch. With lastSeq 5 and seqs 6, 7, 8
                // where 7 is refused, 6 stays applied, refused grows by 2, and the answer has code
                // 1 and acked 8.
                if (outcome.kind != OperationOutcome::Applied) {
                    std::int64_t refused = 0;
                    // Every operation from i onward is new, because seqs rise and this one is
                    // already above lastSeq; none of them was counted before.
                    for (std::size_t j = i; j < ops.size(); ++j) ++refused;
                    account->refused += refused;
                    account->outOfSync = true;
                    code = 1;
                    call.error =
                        "seq " + std::to_string(op.seq) + " " + op.path.substr(0, 32) + ": " + outcome.reason;
                    break;
                }
                ++account->applied;
                account->lastSeq = op.seq;
                const std::int64_t delta = (*copy)[record::Member::Ruby].number - rubiesBefore;
                const std::string counted = rubyCount(op.path, op.body, delta);
                // Adds up sizes without sign, so a change of -30 adds 30 under its name.
                // Operations for which rubyCount gives no name are left out.
                if (!counted.empty()) rubyCounts[counted] += delta < 0 ? -delta : delta;
            }
            const std::string today = base::isoDate(base::utcDay(context.nowMs / 1000));
            for (const auto& [name, rubies] : rubyCounts) tx->countRubies(today, name, rubies);
            // After a refusal this moves lastSeq past the operations that were not applied, so
            // they are not tried again later.
            account->lastSeq = std::max(account->lastSeq, acked);
            // Saved even when the batch stopped early, to keep the effects of the operations
            // before the refused one.
            account->record = copy->toJson();
            account->rewardDay = rewards.day;
            account->shopVideoRewards = rewards.shopVideos;
            account->checkInVideoRewards = rewards.checkInVideos;
            answer = ackAnswer(call, code, account->lastSeq, false);
        }
        // The three batch cases above change the account in memory only; this is where it is
        // written.
        tx->updateAccount(*account);
    } else if (*key == "1007") {
        answer = checkIn(call, *account);
    } else {
        answer = videos(call, *tx, *account);
    }
    // Status 200 includes answers with code 1, whose outOfSync flag and counters must persist. A
    // 400 from push or videos is returned without a commit.
    if (answer.status == 200) tx->commit();
    return answer;
}

// Replaces the stored record with the device's, provided checkPush raises no objection against the
// stored one.
Answer Service::push(Call& call, Transaction& tx, Account& account) {
    std::string error;
    auto record = record::Record::parse(call.body, settings_.limits, error);
    if (!record) return codeAnswer(call, 400, -2, error);
    // Without a stored copy the push is the account's first record, or the
    // fix that a needFix answer asked for (which only a record-less account
    // is given): taken whatever it holds.
    if (account.record) {
        auto copy = record::Record::parse(*account.record, settings_.limits, error);
        if (!copy) throw std::runtime_error("stored record unreadable: " + error);
        if (auto why = checkPush(*copy, *record)) {
            // Refused as a disagreeing batch is: the copy stays, and the
            // device's next batch finds the account out of sync, so that the
            // game pulls the server's copy back.
            account.outOfSync = true;
            tx.updateAccount(account);
            call.error = "push: " + *why;
            // Must stay a 200: any other status would stop operation() from committing the flag
            // set above.
            return codeAnswer(call, 200, 1);
        }
    }
    // Stores the parsed record written out again, not the bytes received.
    account.record = record->toJson();
    // Device and server now agree, so the next batch will be applied.
    account.outOfSync = false;
    tx.updateAccount(account);
    return codeAnswer(call, 200, 0);
}

// Hands the stored record to the device. Since the device then holds the server's copy, the
// out-of-sync flag is cleared first, and that reaches the database because both answers below have
// status 200.
Answer Service::pull(Call& call, Transaction& tx, Account& account) {
    if (account.outOfSync) {
        account.outOfSync = false;
        tx.updateAccount(account);
    }
    if (!account.record) return codeAnswer(call, 200, -1);
    call.code = 0;
    call.hasCode = true;
    return {200, writeJson([&](auto& w) {
                w.StartObject();
                w.Key("code");
                w.Int(0);
                w.Key("data");
                // The record goes in as a JSON string, not as a nested object, so the client has
                // to parse data a second time.
                w.String(account.record->c_str(), static_cast<rapidjson::SizeType>(account.record->size()));
                w.EndObject();
            })};
}

// Reports whether today's check-in bonus was already taken: code 1 if so, otherwise 0. It changes
// nothing, which is why it needs no transaction.
Answer Service::checkIn(Call& call, Account& account) {
    std::int64_t now = nowMs();
    int code = 0;
    if (account.record) {
        std::string error;
        auto copy = record::Record::parse(*account.record, settings_.limits, error);
        // Compares text, so the date must be in exactly the form checkInDate produces, for the UTC
        // day. A missing or unreadable record leaves code at 0.
        if (copy && (*copy)[record::LastTodayBonusDate].text == base::checkInDate(base::utcDay(now / 1000)))
            code = 1;
    }
    call.code = code;
    call.hasCode = true;
    return {200, writeJson([&](auto& w) {
                w.StartObject();
                w.Key("code");
                w.Int(code);
                w.Key("data");
                w.StartObject();
                w.Key("nowTime");
                w.Int64(now);
                w.EndObject();
                w.EndObject();
            })};
}

// Counts the videos consumed today and answers what is left of both kinds, whichever were asked
// about.
Answer Service::videos(Call& call, Transaction& tx, Account& account) {
    std::vector<VideoCommand> commands;
    if (auto bad = readVideoCommands(call.body, commands)) return codeAnswer(call, 400, -2, *bad);
    std::string today = base::isoDate(base::utcDay(nowMs() / 1000));
    // The counters belong to videoDay, so the first request of a new UTC day resets both before
    // any command is handled.
    if (account.videoDay != today) {
        account.videoDay = today;
        account.signVideosUsed = 0;
        account.playVideosUsed = 0;
    }
    for (const VideoCommand& command : commands) {
        // A reference, so the increment below changes the account itself.
        std::int64_t& used = command.sign ? account.signVideosUsed : account.playVideosUsed;
        int allowance = command.sign ? settings_.signVideosPerDay : settings_.playVideosPerDay;
        // Consuming beyond the allowance is not an error; it just has no effect. With an allowance
        // of 1, two consume commands leave used at 1.
        if (command.consume && used < allowance) ++used;
    }
    tx.updateAccount(account);
    auto left = [](int allowance, std::int64_t used) {
        // Stops at zero in case the allowance was lowered during the day: 3 allowed and 5 used
        // gives "0", not "-2".
        return std::to_string(std::max<std::int64_t>(0, allowance - used));
    };
    std::string sign = left(settings_.signVideosPerDay, account.signVideosUsed);
    std::string play = left(settings_.playVideosPerDay, account.playVideosUsed);
    call.code = 0;
    call.hasCode = true;
    return {200, writeJson([&](auto& w) {
                w.StartObject();
                w.Key("code");
                w.Int(0);
                w.Key("data");
                w.StartArray();
                w.StartObject();
                w.Key("key");
                w.String("signVideo");
                w.Key("value");
                w.String(sign.c_str());
                w.EndObject();
                w.StartObject();
                w.Key("key");
                w.String("playVideo");
                w.Key("value");
                w.String(play.c_str());
                w.EndObject();
                w.EndArray();
                w.EndObject();
            })};
}

// Copies out the stored JSON text as it is. On failure out is left untouched.
bool Service::adminRecord(std::int64_t user, std::string& out, std::string& error) {
    auto tx = store_.begin();
    auto account = tx->lockAccount(user);
    if (!account) {
        error = "no user " + std::to_string(user);
        return false;
    }
    if (!account->record) {
        error = "user " + std::to_string(user) + " has no record yet";
        return false;
    }
    out = *account->record;
    return true;
}

// Keeps the account and its record and sets just the flag, which authenticate() and operation()
// test on each request.
bool Service::adminRevoke(std::int64_t user, std::string& error) {
    auto tx = store_.begin();
    auto account = tx->lockAccount(user);
    if (!account) {
        error = "no user " + std::to_string(user);
        return false;
    }
    account->revoked = true;
    tx->updateAccount(*account);
    tx->commit();
    return true;
}

// Changes one member of the stored record. Name and value are checked before the transaction
// opens, so a bad argument never touches the account.
bool Service::adminSet(std::int64_t user, const std::string& member, const std::string& value,
                       std::string& error) {
    int index = record::memberIndex(member);
    if (index < 0) {
        error = "no record member " + member;
        return false;
    }
    // The value as the member's JSON type: numbers and booleans as written,
    // text and lists as strings.
    rapidjson::Document json;
    record::Type type = record::members()[index].type;
    if (type == record::Type::Int || type == record::Type::Bool) {
        json.Parse(value.c_str(), value.size());
        if (json.HasParseError()) {
            error = member + " takes " + (type == record::Type::Int ? "an integer" : "true or false");
            return false;
        }
    } else {
        // Passing the allocator makes the document hold its own copy of the text.
        json.SetString(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), json.GetAllocator());
    }
    record::Value converted;
    // Checks the value against the configured record limits, the same ones that pushed records are
    // parsed with.
    if (auto why = record::readMember(index, json, settings_.limits, converted)) {
        error = *why;
        return false;
    }
    auto tx = store_.begin();
    auto account = tx->lockAccount(user);
    if (!account) {
        error = "no user " + std::to_string(user);
        return false;
    }
    // An account without a record gets a default one carrying this single change.
    record::Record copy;
    if (account->record) {
        auto stored = record::Record::parse(*account->record, settings_.limits, error);
        if (!stored) return false;
        copy = *stored;
    }
    copy[index] = converted;
    account->record = copy.toJson();
    tx->updateAccount(*account);
    tx->commit();
    return true;
}

// Reads only, so there is nothing to commit.
Totals Service::adminTotals() {
    auto tx = store_.begin();
    return tx->totals();
}

}  // namespace server
