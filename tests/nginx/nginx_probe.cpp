// Helper of the real-nginx test, three commands:
//   nginx_probe free-port
//       prints a TCP port on 127.0.0.1 that is free right now;
//   nginx_probe raw PORT MANIFEST
//       sends the raw-byte requests to 127.0.0.1:PORT, one connection each,
//       and appends one manifest line per request;
//   nginx_probe check MANIFEST CSV SOURCE START END [TEXT]
//       reads the export of the log SOURCE that nginx wrote for the
//       manifest's requests and checks every row against what veldrask must
//       have stored, its time against the time nginx wrote in that line;
//       TEXT holds the log's lines when SOURCE is compressed.
//
// A manifest line: name, request line as sent (hex), user agent as sent
// (hex, or "none"), status and body bytes as the client saw them; tabs
// between. The rows of the export come in the order of the manifest, since
// every request ends before the next one starts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- raw requests ---------------------------------------------------------

struct raw_case {
    const char* name;
    std::string request_line;  // as nginx sees it, without its line end
    std::string bytes;         // everything sent
    std::string user_agent;    // the header's value, if one is sent
    bool has_user_agent;
};

std::string request(const std::string& line, const std::string& agent) {
    return line + "\r\nHost: localhost\r\nUser-Agent: " + agent + "\r\nConnection: close\r\n\r\n";
}

// The start of a TLS 1.2 ClientHello as a browser sends it to port 443,
// here sent to the plain port. It holds no line end and no blank, so all of
// it is the request line.
std::string tls_client_hello() {
    const unsigned char hello[] = {0x16, 0x03, 0x01, 0x00, 0xc8, 0x01, 0x00, 0x00, 0xc4, 0x03, 0x03,
                                   0x5b, 0x9e, 0x11, 0x87, 0xc3, 0x42, 0xf0, 0x6e, 0x31, 0xa7, 0x08,
                                   0x55, 0xde, 0x91, 0x3c, 0x77, 0x64, 0xb5, 0x02, 0xe9, 0x1f, 0x48,
                                   0xac, 0x6b, 0x93, 0x5f, 0x07, 0xd2, 0x84, 0x39, 0x00, 0x00, 0x1c,
                                   0xc0, 0x2b, 0xc0, 0x2f, 0xc0, 0x2c, 0xc0, 0x30, 0xcc, 0xa9, 0xcc,
                                   0xa8, 0x01, 0x00, 0x00, 0x7f, 0xff, 0x01, 0x00, 0x01, 0x00};
    return std::string(reinterpret_cast<const char*>(hello), sizeof hello);
}

std::vector<raw_case> raw_cases() {
    const std::string url_specials = "/q\"u\\o%41\xc3\xa4\xff\x80";
    const std::string agent_specials =
        "raw\tagent \"quoted\" back\\slash \x01\x1f\x7f\xff\xc3\xa4 end";
    const std::string control_url = "/t\tab\x01\x7f";
    std::vector<raw_case> cases = {
        {"tls_handshake_to_plain_port", tls_client_hello(), tls_client_hello(), "", false},
        {"empty_request_line", "", "\r\n", "", false},
        {"get_without_protocol", "GET /", "GET /\r\n", "", false},
        {"quote_backslash_utf8_high_bytes", "GET " + url_specials + " HTTP/1.1",
         request("GET " + url_specials + " HTTP/1.1", agent_specials), agent_specials, true},
        {"tab_and_control_bytes_in_url", "GET " + control_url + " HTTP/1.1",
         request("GET " + control_url + " HTTP/1.1", "ctl"), "ctl", true},
        {"control_bytes_in_user_agent", "GET /limited HTTP/1.1",
         request("GET /limited HTTP/1.1", std::string("\x02\x1b[31m\xe2\x80\x8b\xfe")),
         std::string("\x02\x1b[31m\xe2\x80\x8b\xfe"), true},
    };
    return cases;
}

int connect_local(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `bytes`, ends the sending side and reads the answer until nginx
// closes the connection (at most five seconds).
bool exchange(int port, const std::string& bytes, std::string& answer) {
    int fd = connect_local(port);
    if (fd < 0) return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char block[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        ssize_t n = recv(fd, block, sizeof block, 0);
        if (n <= 0) break;
        answer.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// Status and body size as the client saw them. No answer at all: nginx logs
// the closed connection as 400 with nothing sent. An answer without a status
// line is nginx's reply to a request without protocol (HTTP/0.9): the body
// alone, of a file that exists.
void observe(const std::string& answer, int& status, std::size_t& body) {
    if (answer.empty()) {
        status = 400;
        body = 0;
        return;
    }
    if (answer.compare(0, 5, "HTTP/") != 0) {
        status = 200;
        body = answer.size();
        return;
    }
    status = std::atoi(answer.c_str() + answer.find(' ') + 1);
    std::size_t head_end = answer.find("\r\n\r\n");
    body = head_end == std::string::npos ? 0 : answer.size() - head_end - 4;
}

std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

int send_raw(int port, const char* manifest_path) {
    std::ofstream manifest(manifest_path, std::ios::app | std::ios::binary);
    for (const raw_case& c : raw_cases()) {
        std::string answer;
        if (!exchange(port, c.bytes, answer)) {
            std::cerr << "cannot reach 127.0.0.1:" << port << " for " << c.name << "\n";
            return 1;
        }
        int status;
        std::size_t body;
        observe(answer, status, body);
        manifest << c.name << '\t' << to_hex(c.request_line) << '\t'
                 << (c.has_user_agent ? to_hex(c.user_agent) : "none") << '\t' << status << '\t'
                 << body << '\n';
    }
    return manifest.good() ? 0 : 1;
}

int print_free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("free-port");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    close(fd);
    return 0;
}

// ---- what veldrask must store ---------------------------------------------

struct expected_row {
    std::string name;
    std::string method, url, user_agent;
    int status;
    long bytes;
};

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// nginx's access-log escaping: a double quote, a backslash, every byte below
// 0x20 and every byte from 0x7f up become \xHH with upper-case digits.
std::string nginx_escape(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7f) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool all_letters(const std::string& text) {
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return !text.empty();
}

// The method and target veldrask takes from the logged request text: a
// method is 1 to 9 letters ended by a blank (a text without a blank ends its
// first token in the closing quote, so it has none); its target runs to the
// next blank. Otherwise the method is ATYPICAL and the target the whole
// text. Targets are kept whole, however long.
void split_request(const std::string& logged, std::string& method, std::string& url) {
    std::size_t blank = logged.find(' ');
    std::string candidate = blank == std::string::npos ? logged + "\"" : logged.substr(0, blank);
    if (candidate.size() <= 9 && all_letters(candidate)) {
        method = candidate;
        std::size_t start = logged.find_first_not_of(' ', blank);
        std::string rest = start == std::string::npos ? "" : logged.substr(start);
        url = rest.substr(0, rest.find(' '));
    } else {
        method = "ATYPICAL";
        url = logged;
    }
}

// nginx writes the user agent only when it read the request's headers: not
// for a request line it refused (400), one too long (414), or a request
// without protocol, which has no headers. It is kept whole, however long.
std::string logged_user_agent(const std::string& request_line, const std::string& agent_field,
                              int status) {
    bool headers_read =
        status != 400 && status != 414 && request_line.find(" HTTP/") != std::string::npos;
    if (!headers_read || agent_field == "none") return "-";
    return nginx_escape(from_hex(agent_field));
}

// The request line as nginx logs it: a line too long for its header
// buffer (414) only as far as the buffer holds it, 8 KiB by default.
std::string logged_request_line(const std::string& sent, int status) {
    constexpr std::size_t HEADER_BUFFER = 8192;
    return status == 414 ? sent.substr(0, HEADER_BUFFER) : sent;
}

bool read_manifest(const char* path, std::vector<expected_row>& rows) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, request_hex, agent, status, bytes;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, request_hex, '\t') ||
            !std::getline(fields, agent, '\t') || !std::getline(fields, status, '\t') ||
            !std::getline(fields, bytes, '\t')) {
            std::cerr << "bad manifest line: " << line << "\n";
            return false;
        }
        expected_row row;
        row.name = name;
        row.status = std::stoi(status);
        row.bytes = std::stol(bytes);
        std::string request_line = from_hex(request_hex);
        split_request(nginx_escape(logged_request_line(request_line, row.status)), row.method,
                      row.url);
        row.user_agent = logged_user_agent(request_line, agent, row.status);
        rows.push_back(row);
    }
    return !rows.empty();
}

// ---- the export -----------------------------------------------------------

// A strict RFC 4180 reader: fields separated by commas, rows by a line
// feed; a quoted field doubles its quotes. False on any malformed byte.
bool read_csv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::vector<std::string> row;
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size()) return false;
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n') {
                    if (text[i] == '"' || text[i] == '\r') return false;
                    field += text[i++];
                }
            }
            row.push_back(field);
            if (i >= text.size()) return false;  // every row ends in a line feed
            if (text[i] == ',') {
                ++i;
                continue;
            }
            if (text[i] != '\n') return false;
            ++i;
            break;
        }
        rows.push_back(row);
    }
    return true;
}

bool read_file(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SS+00:00", or -1.
long long utc_seconds(const std::string& text) {
    std::tm parts{};
    char tail[8] = "";
    if (text.size() != 25 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%7s", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, tail) != 7 ||
        std::strcmp(tail, "+00:00") != 0) {
        return -1;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<long long>(timegm(&parts));
}

// Seconds since the epoch of the time nginx wrote in a log line, or -1. The
// time stands right before the request, whose opening quote is the line's
// first (nginx writes a quote inside a field as \x22): "[dd/Mon/yyyy:HH:MM:SS
// +hhmm] " and the quote. Whatever a remote user put before it is not read.
long long logged_utc_seconds(const std::string& line) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    constexpr std::size_t TIME_WIDTH = 29;  // "[dd/Mon/yyyy:HH:MM:SS +hhmm] "
    const std::size_t quote = line.find('"');
    if (quote == std::string::npos || quote < TIME_WIDTH) return -1;
    const std::string time = line.substr(quote - TIME_WIDTH, TIME_WIDTH);
    std::tm parts{};
    char month[4] = "";
    char sign = 0;
    int offset_hours = 0, offset_minutes = 0;
    if (std::sscanf(time.c_str(), "[%2d/%3s/%4d:%2d:%2d:%2d %c%2d%2d] ", &parts.tm_mday, month,
                    &parts.tm_year, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &sign,
                    &offset_hours, &offset_minutes) != 9 ||
        (sign != '+' && sign != '-')) {
        return -1;
    }
    parts.tm_mon = -1;
    for (int k = 0; k < 12; ++k) {
        if (std::strcmp(month, months[k]) == 0) parts.tm_mon = k;
    }
    if (parts.tm_mon < 0) return -1;
    parts.tm_year -= 1900;
    const long long offset =
        (sign == '-' ? -1 : 1) * (offset_hours * 3600LL + offset_minutes * 60LL);
    return static_cast<long long>(timegm(&parts)) - offset;
}

bool is_parsing_timestamp(const std::string& text) {
    if (text.size() != 19) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char want = "dddd-dd-dd dd:dd:dd"[i];
        if (want == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != want) return false;
    }
    return true;
}

int failures = 0;

// A text as a failure shows it: whole when short, else its length and ends.
std::string shown(const std::string& text) {
    if (text.size() <= 200) return "[" + text + "]";
    return std::to_string(text.size()) + " bytes [" + text.substr(0, 80) + " ... " +
           text.substr(text.size() - 80) + "]";
}

void expect(bool ok, const std::string& name, const std::string& what, const std::string& got,
            const std::string& want) {
    if (ok) return;
    ++failures;
    std::cerr << "FAIL " << name << ": " << what << "\n  got:  " << shown(got)
              << "\n  want: " << shown(want) << "\n";
}

void expect_equal(const std::string& name, const std::string& what, const std::string& got,
                  const std::string& want) {
    expect(got == want, name, what, got, want);
}

constexpr char HEADER[] =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message";

void check_row(const expected_row& want, const std::vector<std::string>& row,
               const std::string& source, const std::string& log_line, long long start,
               long long end) {
    const std::string& n = want.name;
    if (row.size() != 11) {
        expect(false, n, "field count", std::to_string(row.size()), "11");
        return;
    }
    long long when = utc_seconds(row[0]);
    expect(when >= start - 1 && when <= end + 1, n, "datetime within the run (UTC)", row[0],
           std::to_string(start) + ".." + std::to_string(end));
    const long long logged = logged_utc_seconds(log_line);
    expect(when == logged, n, "datetime is the time nginx wrote (UTC)", row[0],
           std::to_string(logged) + " from " + log_line);
    expect_equal(n, "timestamp_desc", row[1], "HTTP Access Log");
    expect_equal(n, "ip_address", row[2], "127.0.0.1");
    expect_equal(n, "method", row[3], want.method);
    expect_equal(n, "url_path", row[4], want.url);
    expect_equal(n, "status_code", row[5], std::to_string(want.status));
    expect_equal(n, "bytes_sent", row[6], std::to_string(want.bytes));
    expect_equal(n, "user_agent", row[7], want.user_agent);
    expect_equal(n, "source_file", row[8], source);
    expect(is_parsing_timestamp(row[9]), n, "parsing_timestamp", row[9], "YYYY-MM-DD HH:MM:SS");
    expect_equal(n, "message", row[10],
                 "127.0.0.1 " + want.method + " " + want.url + " " + std::to_string(want.status));
}

int check_export(const char* manifest_path, const char* csv_path, const std::string& source,
                 long long start, long long end, const std::string& text_path) {
    std::vector<expected_row> expected;
    if (!read_manifest(manifest_path, expected)) return 1;
    std::string text;
    if (!read_file(csv_path, text)) {
        std::cerr << "cannot read " << csv_path << "\n";
        return 1;
    }
    std::vector<std::string> log_lines;
    {
        std::ifstream log(text_path, std::ios::binary);
        for (std::string line; std::getline(log, line);) log_lines.push_back(line);
    }
    expect(log_lines.size() == expected.size(), "log", "one log line per request",
           std::to_string(log_lines.size()), std::to_string(expected.size()));
    std::vector<std::vector<std::string>> rows;
    if (!read_csv(text, rows)) {
        std::cerr << "FAIL: " << csv_path << " is not strict RFC 4180 CSV\n";
        return 1;
    }
    std::string header;
    for (std::size_t i = 0; !rows.empty() && i < rows[0].size(); ++i) {
        header += (i > 0 ? "," : "") + rows[0][i];
    }
    expect_equal("header", "header", header, HEADER);
    expect(rows.size() == expected.size() + 1, "rows", "one row per request",
           std::to_string(rows.size() - 1), std::to_string(expected.size()));
    for (std::size_t i = 0; i < expected.size() && i + 1 < rows.size() && i < log_lines.size();
         ++i) {
        check_row(expected[i], rows[i + 1], source, log_lines[i], start, end);
    }
    std::printf("%zu requests checked, %d mismatches\n", expected.size(), failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "free-port" && argc == 2) return print_free_port();
    if (command == "raw" && argc == 4) return send_raw(std::atoi(argv[2]), argv[3]);
    if (command == "check" && (argc == 7 || argc == 8)) {
        return check_export(argv[2], argv[3], argv[4], std::atoll(argv[5]), std::atoll(argv[6]),
                            argc == 8 ? argv[7] : argv[4]);
    }
    std::fprintf(stderr,
                 "usage: %s free-port | raw PORT MANIFEST | check MANIFEST CSV SOURCE START END "
                 "[TEXT]\n",
                 argv[0]);
    return 2;
}
