// Writes a synthetic nginx access log in the combined format to standard
// output, shaped like the traffic of a public server: a few heavy clients and
// tens of thousands of light ones, browsers, crawlers, scripts and scanners,
// probes for well-known weak spots, and times that climb over a week across a
// change of the UTC offset. The same line count and seed always give the same
// bytes.
//
//   log_generator [--distinct] LINES [SEED]
//
// --distinct gives every line a client address and a user agent of its own,
// the worst case for counting distinct values.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char MSG_USAGE[] = "usage: %s [--distinct] LINES [SEED]\n";

// Ranks 0 to 59999 are the range main draws from with skewed(); the rank is a client's position in
// the vector, so low positions are the heavy clients.
constexpr int CLIENT_COUNT = 60000;
// Pool sizes count entries, not distinct texts: agents are drawn at random and the same text can
// occur several times in a pool.
constexpr int BROWSER_AGENTS = 4000;
constexpr int BOT_AGENTS = 120;
constexpr int SCRIPT_AGENTS = 240;
constexpr double LOG_DAYS = 7.0;
// 2024-03-27 00:00:00 UTC; the offset changes from +0100 to +0200 at
// 2024-03-31 01:00:00 UTC, inside the week the log covers.
constexpr int64_t FIRST_SECOND = 1711497600;
// 349200 seconds, or 4 days and 1 hour, after FIRST_SECOND. write_line compares UTC seconds with
// it, before any offset is added.
constexpr int64_t OFFSET_CHANGE = 1711846800;

constexpr const char* MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// splitmix64: small, fast, and the same sequence on every platform.
class random_source {
   public:
    explicit random_source(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        // The step is odd, so the state runs through all 2^64 values before it repeats. Unsigned
        // arithmetic wraps by definition, which the sequence relies on.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        // Each shift-xor and each multiplication by an odd number can be undone, so two different
        // states cannot give the same result.
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // 0 <= result < n.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // 0 <= result < 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Takes one draw whatever the outcome. Adding or removing a call anywhere shifts every later
    // draw and so changes the bytes written for a given seed.
    bool chance(double p) { return unit() < p; }
    // A rank in [0, n) with a Zipf-like spread: low ranks are far more likely.
    uint32_t skewed(uint32_t n, double skew) {
        // Raising a number below 1 to a power above 1 pulls it towards 0. With n = 60000 and skew
        // 3, a draw of 0.5 gives rank 7500 and a draw of 0.1 gives rank 60, so half of the draws
        // fall on the first 7500 ranks and a tenth on the first 60.
        auto rank = static_cast<uint32_t>(static_cast<double>(n) * std::pow(unit(), skew));
        // Rounding in pow or in the product can reach n itself, which would index past the end. n
        // must not be 0, since n - 1 would wrap.
        return rank < n ? rank : n - 1;
    }

   private:
    uint64_t state_;
};

// A stateless hash: the first output of a generator seeded with the value. It takes nothing from
// the shared generator, so a client depends on the seed and its rank alone.
uint64_t mix(uint64_t value) {
    return random_source(value).next();
}

// N comes from the array type, so the index stays within bounds when entries are added. An entry
// listed twice is twice as likely.
template <typename T, std::size_t N>
const T& pick(random_source& random, const T (&items)[N]) {
    return items[random.below(static_cast<uint32_t>(N))];
}

// printf into a std::string; the texts here are short.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    // Longer results are cut to 511 characters without notice, so texts that may grow beyond that,
    // such as oversized request targets, must be built without this function.
    char text[512];
    std::va_list args;
    va_start(args, pattern);
    int length = std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    if (length < 0) return {};
    // vsnprintf returns the length the full text would have had, not what it stored. For a result
    // of 600 characters the buffer holds 511, and using 600 would read past its end.
    return std::string(text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

enum class client_kind { browser, bot, script, scanner };

struct client {
    std::string address;
    client_kind kind;
    // Holds raw hash bits, not yet reduced to a pool size; agent_of takes the remainder for the
    // pool of the client's kind.
    uint32_t agent;  // index into the kind's agent pool
};

// ---- addresses and agents -------------------------------------------------

std::string make_address(uint64_t hash) {
    // About 8 clients in 100 get an IPv6 address. The groups are cut from different bits of the
    // hash, and the last one is at least 1.
    if (hash % 100 < 8) {
        return format(
            "2a0%x:%x:%x:%x::%x", static_cast<unsigned>(hash >> 8) % 10,
            static_cast<unsigned>(hash >> 12) & 0xffff, static_cast<unsigned>(hash >> 28) & 0xffff,
            static_cast<unsigned>(hash >> 44) & 0xfff, static_cast<unsigned>(hash >> 56) + 1);
    }
    // The first octet lies in 1 to 222, which stays below the multicast range. The private 10 and
    // the loopback 127 move up to 11 and 128.
    unsigned first = 1 + static_cast<unsigned>(hash >> 8) % 222;
    if (first == 10 || first == 127) first += 1;
    // The last octet lies in 1 to 254, leaving out 0 and 255.
    return format("%u.%u.%u.%u", first, static_cast<unsigned>(hash >> 16) & 0xff,
                  static_cast<unsigned>(hash >> 24) & 0xff,
                  1 + static_cast<unsigned>(hash >> 32) % 254);
}

client_kind kind_of(uint64_t hash) {
    // The shares are of clients, not of lines: 80 browsers, 9 bots, 5 scripts and 6 scanners in
    // 100. The share among lines depends on which kinds the few heavy ranks happen to get.
    unsigned share = static_cast<unsigned>(hash >> 40) % 100;
    if (share < 80) return client_kind::browser;
    if (share < 89) return client_kind::bot;
    if (share < 94) return client_kind::script;
    return client_kind::scanner;
}

std::vector<client> make_clients(uint64_t seed) {
    std::vector<client> clients;
    clients.reserve(CLIENT_COUNT);
    for (int rank = 0; rank < CLIENT_COUNT; ++rank) {
        // The factor is far larger than CLIENT_COUNT, so neighbouring seeds hash separate ranges
        // of numbers and do not share clients at shifted ranks.
        uint64_t hash = mix(seed * 0x100000001B3u + static_cast<uint64_t>(rank));
        clients.push_back({make_address(hash), kind_of(hash), static_cast<uint32_t>(hash >> 13)});
    }
    return clients;
}

std::vector<std::string> make_browser_agents(random_source& random) {
    std::vector<std::string> agents;
    for (int i = 0; i < BROWSER_AGENTS; ++i) {
        int chrome = 100 + static_cast<int>(random.below(32));
        // Cases 0 and 1 share a text and so do 2 and 6, so Chrome on Windows and Firefox on Linux
        // each take two sevenths; the other three take one seventh each.
        switch (random.below(7)) {
            case 0:
            case 1:
                agents.push_back(
                    format("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                           "(KHTML, like Gecko) Chrome/%d.0.%u.%u Safari/537.36",
                           chrome, 5000 + random.below(1500), random.below(200)));
                break;
            case 2:
            case 6:
                // The text depends on the version alone, which runs from 90 to 121, so this branch
                // yields at most 32 distinct agents however large the pool is.
                agents.push_back(
                    format("Mozilla/5.0 (X11; Linux x86_64; rv:%d.0) Gecko/20100101 "
                           "Firefox/%d.0",
                           chrome - 10, chrome - 10));
                break;
            case 3:
                agents.push_back(format(
                    "Mozilla/5.0 (iPhone; CPU iPhone OS %u_%u like Mac OS X) "
                    "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/%u.%u "
                    "Mobile/15E148 Safari/604.1",
                    15 + random.below(3), random.below(7), 15 + random.below(3), random.below(7)));
                break;
            case 4:
                agents.push_back(format(
                    "Mozilla/5.0 (Linux; Android %u; SM-%c%03u) AppleWebKit/537.36 "
                    "(KHTML, like Gecko) Chrome/%d.0.0.0 Mobile Safari/537.36",
                    10 + random.below(5), "AGNS"[random.below(4)], random.below(1000), chrome));
                break;
            default:
                agents.push_back(
                    format("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) "
                           "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%d.0.0.0 "
                           "Safari/537.36 Edg/%d.0.%u.%u",
                           chrome, chrome, 2000 + random.below(500), random.below(100)));
                break;
        }
    }
    return agents;
}

std::vector<std::string> make_bot_agents(random_source& random) {
    static constexpr const char* names[] = {"Googlebot",  "bingbot",    "YandexBot", "AhrefsBot",
                                            "SemrushBot", "DotBot",     "MJ12bot",   "PetalBot",
                                            "Applebot",   "DuckDuckBot"};
    std::vector<std::string> agents;
    for (int i = 0; i < BOT_AGENTS; ++i) {
        const char* name = pick(random, names);
        if (random.chance(0.5)) {
            agents.push_back(
                format("Mozilla/5.0 (compatible; %s/%u.%u; +https://crawler.example.org/%s)", name,
                       1 + random.below(3), random.below(10), name));
        } else {
            agents.push_back(
                format("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; "
                       "%s/2.1; +https://crawler.example.org/) Chrome/%u.0.0.0 Safari/537.36",
                       name, 100 + random.below(32)));
        }
    }
    return agents;
}

std::vector<std::string> make_script_agents(random_source& random) {
    std::vector<std::string> agents;
    for (int i = 0; i < SCRIPT_AGENTS; ++i) {
        // Each branch has few possible version numbers, so the pool holds many repeats. The last
        // one can only give 1.1 or 2.1.
        switch (random.below(5)) {
            case 0:
                agents.push_back(format("curl/7.%u.%u", 60 + random.below(29), random.below(3)));
                break;
            case 1:
                agents.push_back(format("curl/8.%u.%u", random.below(12), random.below(3)));
                break;
            case 2:
                agents.push_back(
                    format("python-requests/2.%u.%u", 20 + random.below(12), random.below(4)));
                break;
            case 3:
                agents.push_back(format("Wget/1.%u.%u", 19 + random.below(3), random.below(5)));
                break;
            default:
                agents.push_back(format("Go-http-client/%u.1", 1 + random.below(2)));
                break;
        }
    }
    return agents;
}

// Fixed texts of scanners, an empty agent, the "-" of a missing one, and one
// that nginx escaped.
constexpr const char* SCANNER_AGENTS[] = {
    "Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.example.org/book/nse.html)",
    "sqlmap/1.7.2#stable (https://sqlmap.example.org)",
    "Mozilla/5.0 zgrab/0.x",
    "masscan/1.3 (https://github.example.com/robertdavidgraham/masscan)",
    "Nuclei - Open-source project (github.example.com/projectdiscovery/nuclei)",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/81.0.4044.129 Safari/537.36",
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
    "Safari/537.36 Edge/12.246",
    "Nikto/2.5.0",
    "WPScan v3.8.22 (https://wpscan.example.org/)",
    "() { :; }; echo; /bin/bash -c \\x22cat /etc/passwd\\x22",
    "Mozilla/5.0 \\xC3\\xA4\\x00\\x1B[31m",
    "-",
    "",
    "fasthttp",
    "l9explore/1.2.2",
};

// agent_of hands out pointers into these strings, so the pools must outlive those pointers and
// stay unchanged meanwhile. Scanners need no pool here because their texts are a fixed array.
struct agent_pools {
    std::vector<std::string> browsers;
    std::vector<std::string> bots;
    std::vector<std::string> scripts;
};

// A client keeps its agent most of the time and sometimes shows another.
const char* agent_of(const client& who, const agent_pools& pools, random_source& random) {
    // One time in ten a fresh number replaces the client's own. The second draw happens only then,
    // and may still land on the same agent.
    uint32_t choice = random.chance(0.9) ? who.agent : static_cast<uint32_t>(random.next() >> 20);
    switch (who.kind) {
        case client_kind::browser:
            return pools.browsers[choice % pools.browsers.size()].c_str();
        case client_kind::bot:
            return pools.bots[choice % pools.bots.size()].c_str();
        case client_kind::script:
            return pools.scripts[choice % pools.scripts.size()].c_str();
        case client_kind::scanner:
            break;
    }
    // Reached by scanners only, since the other kinds return above. Changing the number of entries
    // reassigns agents to nearly all scanners.
    return SCANNER_AGENTS[choice % std::size(SCANNER_AGENTS)];
}

// ---- requests ---------------------------------------------------------------

struct request {
    std::string text;  // what nginx writes between the quotes, escaped
    int status;
    int bytes;
    bool from_site;  // an ordinary page, which may carry a referrer
};

// Repeated entries act as weights for pick(): 1.1 and 2.0 get two fifths each, 1.0 gets one fifth.
constexpr const char* PROTOCOLS[] = {"HTTP/1.1", "HTTP/1.1", "HTTP/2.0", "HTTP/2.0", "HTTP/1.0"};
// The percent signs are literal. These words may reach format() only as arguments of %s, not as
// part of the pattern.
constexpr const char* WORDS[] = {"nginx",      "logs",   "rotation", "ferien",
                                 "%C3%A4pfel", "preise", "kontakt",  "m%C3%BCnchen",
                                 "impressum",  "api",    "docs",     "faq"};
constexpr const char* SECTIONS[] = {"blog", "news", "produkte", "hilfe", "docs", "shop"};

int body_size(random_source& random, int status) {
    // A 304 carries no body, and a redirect gets one fixed size.
    if (status == 304 || status == 301) return status == 301 ? 162 : 0;
    if (status >= 400) return 150 + static_cast<int>(random.below(400));
    // Spreads sizes evenly on a logarithmic scale, from e^5, about 148 bytes, to e^11.5, about
    // 98700. A middle draw of 0.5 gives 3827, so small answers are common and large ones rare.
    return static_cast<int>(std::exp(5.0 + 6.5 * random.unit()));
}

int site_status(random_source& random) {
    // The limits below are cumulative, in thousandths: a roll of 900 passes 780 and 880 and stops
    // at 910, giving 301. A share is the distance to the previous limit, so the order of the tests
    // matters.
    uint32_t roll = random.below(1000);
    if (roll < 780) return 200;
    if (roll < 880) return 304;
    if (roll < 910) return 301;
    if (roll < 960) return 404;
    if (roll < 970) return 403;
    if (roll < 980) return 429;
    if (roll < 988) return 500;
    if (roll < 994) return 502;
    return 503;
}

std::string asset_target(random_source& random) {
    // Twelve bits, so at most 4096 builds, which makes assets recur in the log as real ones do.
    auto build = static_cast<unsigned>(random.next() >> 40) & 0xfff;
    switch (random.below(4)) {
        case 0:
            // Multiplying by an odd number modulo 2^32 maps different builds to different values,
            // so the name looks like a hash while the number of names stays at 4096.
            return format("/static/js/app.%08x.js", build * 2654435761u);
        case 1:
            return format("/static/css/main.%08x.css", build * 2246822519u);
        case 2:
            return format("/img/hero-%x.webp", build);
        default:
            return format("/fonts/inter-%x.woff2", build & 0xf);
    }
}

std::string page_target(random_source& random) {
    switch (random.below(4)) {
        case 0:
            return "/";
        case 1:
            return format("/%s/", pick(random, SECTIONS));
        case 2:
            return format("/search?q=%s", pick(random, WORDS));
        default:
            return format("/%s/%u/%s.html", pick(random, SECTIONS), 2019 + random.below(6),
                          pick(random, WORDS));
    }
}

std::string site_target(random_source& random) {
    // Nine values have cases of their own and the remaining four, 9 to 12, fall to the default, so
    // assets make up four thirteenths of the requests.
    switch (random.below(13)) {
        case 0:
            return "/";
        case 1:
            return format("/%s/", pick(random, SECTIONS));
        case 2:
        case 3:
            return format("/%s/%u/%02u/%s-%u.html", pick(random, SECTIONS), 2019 + random.below(6),
                          1 + random.below(12), pick(random, WORDS), random.below(500));
        case 4:
            return format("/search?q=%s+%s&page=%u", pick(random, WORDS), pick(random, WORDS),
                          1 + random.below(9));
        case 5:
            // Offsets are multiples of 20 up to 99980, like pages of a listing.
            return format("/api/v1/items?offset=%u&limit=%u&sort=%s", random.below(5000) * 20,
                          10 + random.below(90), random.chance(0.5) ? "date" : "name");
        case 6:
            return format("/produkte/%u?ref=%s&utm_source=mail", random.below(30000),
                          pick(random, WORDS));
        case 7:
            return "/favicon.ico";
        case 8:
            return random.chance(0.5) ? "/login" : "/kontakt";
        default:
            return asset_target(random);
    }
}

const char* site_method(random_source& random, const std::string& target) {
    // compare() stops at the end of a shorter target, so "/" is handled without a length check.
    if (target.compare(0, 5, "/api/") == 0) {
        uint32_t roll = random.below(20);
        if (roll < 12) return "GET";
        if (roll < 16) return "POST";
        if (roll < 18) return "PUT";
        return "OPTIONS";
    }
    // Matches the two form pages of site_target by their full text; renaming them there without
    // changing this line would turn their POSTs into ordinary GETs.
    if (target == "/login" || target == "/kontakt") return random.chance(0.7) ? "POST" : "GET";
    return random.chance(0.97) ? "GET" : "HEAD";
}

request site_request(random_source& random) {
    std::string target = site_target(random);
    const char* method = site_method(random, target);
    int status = site_status(random);
    // The method needs the target and the size needs the status, hence the order above. Inside the
    // braces evaluation runs from left to right, so the protocol is drawn before the size.
    return {format("%s %s %s", method, target.c_str(), pick(random, PROTOCOLS)), status,
            body_size(random, status), true};
}

constexpr const char* PROBES[] = {
    "/.git/config",
    "/.env",
    "/wp-login.php",
    "/wp-admin/setup-config.php",
    "/.aws/credentials",
    "/phpmyadmin/index.php",
    "/vendor/phpunit/phpunit/src/Util/PHP/eval-stdin.php",
    ("/index.php?s=/Index/\\x5Cthink\\x5Capp/"
     "invokefunction&function=call_user_func_array&vars[0]=md5"),
    "/cgi-bin/luci/;stok=/locale?form=country",
    "/owa/auth/logon.aspx",
    "/actuator/env",
    "/server-status",
    "/.DS_Store",
    "/backup.sql",
    "/config.json",
    "/solr/admin/info/system?wt=json",
    "/boaform/admin/formLogin?username=admin&psd=admin",
    "/HNAP1/",
    "/xmlrpc.php",
};

std::string traversal(random_source& random) {
    std::string target = random.chance(0.5) ? "/static/" : "/cgi-bin/";
    const char* step = random.chance(0.5) ? "../" : "..%2f";
    // Adds 4 to 31 steps. Appending keeps the percent sign of the encoded step literal.
    for (uint32_t depth = 4 + random.below(28); depth > 0; --depth) target += step;
    target += random.chance(0.5) ? "etc/passwd" : "windows/win.ini";
    return target;
}

// The rare request of a scanner that overflows buffers: over 2000 bytes.
std::string oversized_target(random_source& random) {
    std::string target = "/search?q=";
    // Between 2000 and 3199 letters follow the prefix, giving 2010 to 3209 bytes in all.
    for (uint32_t i = 2000 + random.below(1200); i > 0; --i)
        target += static_cast<char>('A' + i % 26);
    return target;
}

// Request texts that do not start with a method followed by a blank.
std::string odd_request(random_source& random) {
    switch (random.below(7)) {
        case 0:
            return "-";
        case 1:
            // The doubled backslashes write the visible characters \x16 and so on, as nginx logs
            // unprintable bytes, rather than the bytes themselves.
            return "\\x16\\x03\\x01\\x00\\xF4\\x01\\x00\\x00\\xF0\\x03\\x03\\x8B\\x1Dh\\xC9";
        case 2:
            return "MGLNDD_203.0.113.9_443";
        case 3:
            return "SSTP_DUPLEX_POST /sra_{BA195980-CD49-458b-9E23-C84EE0ADCD75}/ HTTP/1.1";
        case 4:
            return "GET /";
        case 5:
            return "PROPFIND / HTTP/1.1";
        default:
            return "CONNECT www.example.com:443 HTTP/1.1";
    }
}

request probe_request(random_source& random) {
    // In thousandths: 2 oversized targets, 118 traversals, 70 odd requests and 810 fixed probes.
    uint32_t roll = random.below(1000);
    std::string target;
    if (roll < 2) {
        target = oversized_target(random);
    } else if (roll < 120) {
        target = traversal(random);
    } else if (roll < 190) {
        // Returns at once because these texts are complete request lines, to which no method or
        // protocol may be added.
        return {odd_request(random), random.chance(0.8) ? 400 : 404, 150, false};
    } else {
        target = pick(random, PROBES);
    }
    // The nested draw leaves 85 percent for 404, 9 for 403 (0.15 times 0.6) and 6 for 200.
    int status = random.chance(0.85) ? 404 : (random.chance(0.6) ? 403 : 200);
    // About one probe in twenty spells the method in lower case, so readers of the log meet
    // methods that are not capitals.
    const char* method = random.chance(0.9) ? "GET" : (random.chance(0.5) ? "POST" : "get");
    // Built by concatenation: a target may outgrow format()'s buffer.
    return {std::string(method) + " " + target + " HTTP/1.1", status, body_size(random, status),
            false};
}

request request_of(const client& who, random_source& random) {
    switch (who.kind) {
        case client_kind::scanner:
            return probe_request(random);
        case client_kind::script:
            if (random.chance(0.3)) {
                // A full site request is made for its status and its from_site flag; its text and
                // size are then replaced, as an answer to HEAD has no body.
                request head = site_request(random);
                head.text = format("HEAD / %s", pick(random, PROTOCOLS));
                head.bytes = 0;
                return head;
            }
            break;
        case client_kind::browser:
        case client_kind::bot:
            break;
    }
    // One request in a hundred from other clients is a probe too, so probes are not confined to
    // scanner addresses. Scripts get here with the 70 percent that were not HEAD requests.
    return random.chance(0.01) ? probe_request(random) : site_request(random);
}

std::string referrer_of(const request& what, random_source& random) {
    // Of the site requests 60 percent have no referrer, 8 percent come from the search page and 32
    // percent from a page of the site. Probes stop at the first test and take no draw.
    if (!what.from_site || random.chance(0.6)) return "-";
    if (random.chance(0.2)) return format("https://search.example.net/?q=%s", pick(random, WORDS));
    return format("https://www.example.com%s", page_target(random).c_str());
}

// ---- time -----------------------------------------------------------------

struct civil_time {
    int year, month, day, hour, minute, second;
};

// Days since 1970-01-01 to a date in the proleptic Gregorian calendar.
civil_time civil_from_seconds(int64_t seconds) {
    // Takes seconds since 1970, already shifted to local time. They must not be negative, because
    // division rounds towards zero and the remainder would turn negative.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Counts from 1 March of year 0, so that a leap day is the last day of its year. For 27 March
    // 2024, 19809 days become 739277.
    int64_t z = days + 719468;
    // 400 years hold exactly 146097 days. The example gives era 5 and day 8792 within it.
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365: (8792 - 6) / 365 is year 24 of the era, and
    // the next line leaves day 26 of that year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and any five from there span 153 days. Day 26 gives month 0,
    // and the next line makes it the 27th.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Values 10 and 11 are January and February, which belong to the next calendar year; the year
    // below gets 1 added for them.
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year),
            static_cast<int>(month),
            static_cast<int>(day),
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

// ---- the log ----------------------------------------------------------------

void write_line(std::FILE* out, const client& who, const char* user, int64_t utc_second,
                const request& what, const std::string& referrer, const char* agent) {
    bool summer = utc_second >= OFFSET_CHANGE;
    // The local clock jumps at the change: the second before it prints as 01:59:59 +0100 and the
    // next as 03:00:00 +0200, though the UTC times still climb.
    civil_time local = civil_from_seconds(utc_second + (summer ? 7200 : 3600));
    // Prints straight to the stream, so a request longer than format()'s buffer comes out whole. A
    // failed write shows up in main's final check.
    std::fprintf(out, "%s - %s [%02d/%s/%04d:%02d:%02d:%02d %s] \"%s\" %d %d \"%s\" \"%s\"\n",
                 who.address.c_str(), user, local.day, MONTH_NAMES[local.month - 1], local.year,
                 local.hour, local.minute, local.second, summer ? "+0200" : "+0100",
                 what.text.c_str(), what.status, what.bytes, referrer.c_str(), agent);
}

// The address of line `line` in the distinct mode: 24 bits of the line
// number, scrambled by an odd factor (a bijection), under a first octet
// that counts the wraps.
std::string distinct_address(uint64_t line) {
    auto low = static_cast<unsigned>((line * 0x9E3779u) & 0xffffff);
    auto first = static_cast<unsigned>(11 + (line >> 24) % 100);
    return format("%u.%u.%u.%u", first, low >> 16, (low >> 8) & 0xff, low & 0xff);
}

struct options {
    uint64_t lines = 0;
    uint64_t seed = 1;
    bool distinct = false;
};

bool parse_number(const char* text, uint64_t& number) {
    char* end = nullptr;
    number = std::strtoull(text, &end, 10);
    // The first test rejects an empty argument, the second one with trailing characters such as
    // 12x. The number is written even when the answer is false.
    return *text != '\0' && *end == '\0';
}

bool parse_arguments(int argc, char** argv, options& chosen) {
    int first = 1;
    // The switch is recognised only as the first argument; elsewhere it is read as a number and
    // refused.
    if (argc > 1 && std::strcmp(argv[1], "--distinct") == 0) {
        chosen.distinct = true;
        ++first;
    }
    if (argc - first < 1 || argc - first > 2) return false;
    if (!parse_number(argv[first], chosen.lines)) return false;
    return argc - first == 1 || parse_number(argv[first + 1], chosen.seed);
}

}  // namespace

int main(int argc, char** argv) {
    options chosen;
    if (!parse_arguments(argc, argv, chosen)) {
        std::fprintf(stderr, MSG_USAGE, argc > 0 ? argv[0] : "log_generator");
        return 2;
    }
    // Static because stdout uses it until the stream is closed at exit, after main's own variables
    // are gone. It has to be installed before the first output.
    static char out_buffer[1 << 20];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    random_source random(chosen.seed);
    std::vector<client> clients = make_clients(chosen.seed);
    // Braces evaluate their parts from left to right, so the pools take their draws in a fixed
    // order.
    agent_pools pools{make_browser_agents(random), make_bot_agents(random),
                      make_script_agents(random)};
    // A million lines give a mean gap of 0.6048 seconds. Zero lines would divide by zero, and the
    // loop then does not run.
    double mean_gap =
        chosen.lines > 0 ? LOG_DAYS * 86400.0 / static_cast<double>(chosen.lines) : 0.0;
    double clock = 0.0;

    for (uint64_t i = 0; i < chosen.lines; ++i) {
        // The gap is uniform between 0 and twice the mean, so times do not run backwards and the
        // log ends near, not exactly at, seven days. The fraction is kept here, or gaps under a
        // second would be lost.
        clock += 2.0 * mean_gap * random.unit();
        // A copy, because the distinct mode overwrites the address below.
        client who = clients[random.skewed(CLIENT_COUNT, 3.0)];
        const char* user = random.chance(0.995) ? "-" : (random.chance(0.5) ? "admin" : "anna");
        request what = request_of(who, random);
        std::string referrer = referrer_of(what, random);
        std::string agent = agent_of(who, pools, random);
        // Applied after the line's draws and without any of its own, so the same seed gives the
        // same times, requests and referrers with or without the switch.
        if (chosen.distinct) {
            who.address = distinct_address(i);
            agent += format(" session/%llx", static_cast<unsigned long long>(i));
        }
        write_line(stdout, who, user, FIRST_SECOND + static_cast<int64_t>(clock), what, referrer,
                   agent.c_str());
    }
    // The flush reports a failure of the last block, the error flag one of an earlier block, so a
    // full disk gives exit status 1 instead of a log that is silently short.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
    return 0;
}
