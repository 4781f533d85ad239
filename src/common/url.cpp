// The basic URL parser as a state machine over the input's bytes. The input
// is UTF-8, and every decision the machine makes is on an ASCII character, so
// stepping through bytes gives the same result as stepping through code
// points. Components are written straight into the Url being built; path
// segments are written in place and dropped again when they turn out to be
// "." or "..".
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "common/url.hpp"
#include "common/url_encoding.hpp"
#include "common/url_host.hpp"

namespace sorv {

namespace {

using url_detail::append_encoded;
using url_detail::EncodeSet;

// Bytes are read as values from 0 to 255, so -1 cannot be mistaken for one, and a NUL byte in the
// input stays an ordinary character.
constexpr int end_of_input = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// The drive letter must fill the whole segment: "C|" and "C:/x" count, "C:x" does not, because its
// third character does not end a segment.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// EncodeSet::path leaves "%" alone, so an escaped dot reaches the path as "%2e" or "%2E" and has
// to be recognised in that form.
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.") ||
         equals_ignoring_case(segment, "%2e%2e");
}

// The first segment of a serialised list path ("/C:/x" gives "C:").
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Leading and trailing C0 controls and spaces go, and tabs and newlines
// anywhere; input that is no valid UTF-8 has its bad bytes replaced by
// U+FFFD. Copies only when something has to change.
class CleanInput {
 public:
  explicit CleanInput(std::string_view input) {
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    bool has_tab_or_newline = false;
    unsigned all_bits = 0;
    for (char c : input) {
      const auto byte = static_cast<unsigned char>(c);
      // OR-ing the bytes together keeps the high bit if one of them had it, so pure ASCII input
      // skips the UTF-8 validation.
      all_bits |= byte;
      if (byte <= '\r' && (c == '\t' || c == '\n' || c == '\r')) has_tab_or_newline = true;
    }
    const bool has_non_ascii = (all_bits & 0x80) != 0;
    text_ = input;
    if (has_tab_or_newline) {
      storage_.reserve(input.size());
      for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') storage_ += c;
      }
      text_ = storage_;
    }
    if (has_non_ascii && !is_valid_utf8(text_)) {
      // text_ may be a view of storage_ here. utf8_lossy builds a separate string before storage_
      // is replaced, and text_ is then pointed at the new contents.
      storage_ = utf8_lossy(text_);
      text_ = storage_;
    }
  }
  // text_ can point into this object's own storage_, so a memberwise copy would view the string of
  // the object it came from.
  CleanInput(const CleanInput&) = delete;
  CleanInput& operator=(const CleanInput&) = delete;

  std::string_view text() const { return text_; }

 private:
  std::string storage_;
  std::string_view text_;
};

// The parser's buffer is always a run of consecutive input bytes, so it is
// kept as a range over the input instead of a copy.
struct InputRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool empty() const { return begin == end; }
  std::size_t size() const { return end - begin; }
  void add(std::size_t at) { add(at, at + 1); }
  // The first add to an empty range sets begin; later ones move end alone, so callers must add
  // adjacent stretches in order.
  void add(std::size_t from, std::size_t to) {
    if (empty()) begin = from;
    end = to;
  }
  void clear() { begin = end = 0; }
};

}  // namespace

// Parses one input: run() moves the finished Url out and the flags are not reset, so an instance
// serves one call. The input view and the base pointer are borrowed and must stay valid until
// run() returns.
class UrlParser {
 public:
  UrlParser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  Result<Url> run();

 private:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  // The cast to unsigned char matters: as a signed char the byte 0xFF would be -1 and read as the
  // end of the input.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i])
                                                                   : end_of_input;
  }
  std::string_view text_of(InputRange range) const { return input_.substr(range.begin, range.size()); }
  std::string_view rest_from(std::ptrdiff_t i) const { return input_.substr(static_cast<std::size_t>(i)); }
  // The position after `from` of the first character that stops the run, or the end.
  template <class Stop>
  std::ptrdiff_t skip_until(std::ptrdiff_t from, Stop stop) const {
    // Starts one past from because the caller has already judged that character. Callers set
    // pointer to the result minus one, so that the loop's increment lands on the stopping
    // character.
    std::ptrdiff_t end = from + 1;
    while (static_cast<std::size_t>(end) < input_.size() && !stop(static_cast<unsigned char>(input_[end]))) ++end;
    return end;
  }
  std::string_view slice(std::ptrdiff_t from, std::ptrdiff_t to) const {
    return input_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }

  // scheme_ and special_ change together here. is_slash, the host rules and the query's escape set
  // all read special_, so this has to run before they are consulted.
  void set_scheme(std::string_view scheme) {
    url_.scheme_ = scheme;
    for (char& c : url_.scheme_) c = ascii_lower(c);
    special_ = is_special_scheme(url_.scheme_);
  }
  bool is_file() const { return url_.scheme_ == "file"; }
  bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
  bool is_segment_end(int c) const { return c == end_of_input || is_slash(c) || c == '?' || c == '#'; }

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  void shorten_path();
  void open_segment();
  void close_segment(bool followed_by_slash);
  void parse_credentials(std::string_view text);
  Status parse_port(std::string_view digits);
  void serialise();

  std::string_view input_;
  const Url* base_;
  Url url_;
  bool special_ = false;
  // Whether path_ ends in a segment still being written. The path state opens one, and so does
  // file_host for a drive letter.
  bool segment_open_ = false;
  // Offset in path_ of the open segment's leading slash; meaningful while segment_open_ is set.
  std::size_t segment_start_ = 0;
  bool at_sign_seen_ = false;
  // Set by the first ":" and kept across calls to parse_credentials, so text before a later "@"
  // still goes to the password.
  bool password_token_seen_ = false;
};

void UrlParser::shorten_path() {
  std::string& path = url_.path_;
  // A file path that is just a drive, such as "/C:", is kept, so ".." cannot climb above the drive
  // root. Otherwise the last segment goes together with its slash: "/a/b" becomes "/a", and "/a"
  // becomes empty.
  if (is_file() && path.find('/', 1) == std::string::npos && is_normalized_windows_drive_letter(first_segment(path))) {
    return;
  }
  if (!path.empty()) path.resize(path.rfind('/'));
}

void UrlParser::open_segment() {
  segment_start_ = url_.path_.size();
  url_.path_ += '/';
  segment_open_ = true;
}

// A finished segment stays in the path unless it is a dot segment; a dot
// segment at the end of the path leaves an empty segment, so that "a/.."
// ends in "/".
void UrlParser::close_segment(bool followed_by_slash) {
  std::string& path = url_.path_;
  const std::string_view segment = std::string_view(path).substr(segment_start_ + 1);
  if (is_double_dot_segment(segment)) {
    // With "/a/b/.." segment_start_ is 4: the cut leaves "/a/b" and shorten_path leaves "/a". At
    // the end of the path a slash is added, giving "/a/"; otherwise the next open_segment writes
    // it.
    path.resize(segment_start_);
    shorten_path();
    if (!followed_by_slash) path += '/';
  } else if (is_single_dot_segment(segment)) {
    path.resize(segment_start_);
    if (!followed_by_slash) path += '/';
  } else if (is_file() && segment_start_ == 0 && is_windows_drive_letter(segment)) {
    path[segment_start_ + 2] = ':';
  }
  segment_open_ = false;
}

void UrlParser::parse_credentials(std::string_view text) {
  // Runs once for each "@" in the authority. A further one shows that the one before belonged to
  // the credentials, so that one is added in escaped form: "a@b@h" gives the user name "a%40b".
  if (at_sign_seen_) (password_token_seen_ ? url_.password_ : url_.username_) += "%40";
  at_sign_seen_ = true;
  for (char c : text) {
    if (c == ':' && !password_token_seen_) {
      password_token_seen_ = true;
      continue;
    }
    append_encoded(password_token_seen_ ? url_.password_ : url_.username_, c, EncodeSet::userinfo);
  }
}

Status UrlParser::parse_port(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  unsigned value = 0;
  // Leading zeros are gone, so a port of more than five digits is out of range and the rest, at
  // most 99999, fits in unsigned. "00080" is read as 80.
  if (digits.size() > 5 || std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{} ||
      value > 65535) {
    return failure("invalid port number");
  }
  const auto port = static_cast<std::uint16_t>(value);
  if (default_port(url_.scheme_) == port) {
    url_.port_.reset();
  } else {
    url_.port_ = port;
  }
  return {};
}

void UrlParser::serialise() {
  std::string& text = url_.text_;
  const std::size_t credentials = url_.username_.size() + url_.password_.size() + 2;
  // Eight covers "//", the ":" before the port and up to five port digits; two is for "/.". The
  // sum reserved below is an upper bound, so the text is built without growing again.
  const std::size_t host = url_.host_ ? url_.host_->size() + 8 : 2;
  text.reserve(url_.scheme_.size() + 1 + credentials + host + url_.path_.size() +
               (url_.query_ ? url_.query_->size() + 1 : 0) + (url_.fragment_ ? url_.fragment_->size() + 1 : 0));
  text += url_.scheme_;
  text += ':';
  if (url_.host_) {
    text += "//";
    if (!url_.username_.empty() || !url_.password_.empty()) {
      text += url_.username_;
      if (!url_.password_.empty()) {
        text += ':';
        text += url_.password_;
      }
      text += '@';
    }
    text += *url_.host_;
    if (url_.port_) {
      text += ':';
      text += std::to_string(*url_.port_);
    }
  } else if (!url_.opaque_path_ && url_.path_.starts_with("//")) {
    // Without the "/.", the empty first segment would read as an authority.
    text += "/.";
  }
  text += url_.path_;
  if (url_.query_) {
    text += '?';
    text += *url_.query_;
  }
  if (url_.fragment_) {
    text += '#';
    text += *url_.fragment_;
  }
}

// A state that leaves a character to its successor steps pointer back by one, so that the loop's
// increment delivers the same character again. A state that consumes the character, often a
// delimiter, leaves pointer where it is.
Result<Url> UrlParser::run() {
  State state = State::scheme_start;
  InputRange buffer;
  bool inside_brackets = false;
  const auto input_size = static_cast<std::ptrdiff_t>(input_.size());

  // There is no length condition: the position just past the input is visited too, so that the
  // current state sees end_of_input and can finish its component. The test after the switch ends
  // the loop.
  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    const int c = at(pointer);
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer.add(static_cast<std::size_t>(pointer));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --pointer;
        }
        break;

      case State::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.add(static_cast<std::size_t>(pointer));
        } else if (c == ':') {
          set_scheme(text_of(buffer));
          buffer.clear();
          if (is_file()) {
            state = State::file;
          } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::special_relative_or_authority;
          } else if (special_) {
            state = State::special_authority_slashes;
          } else if (at(pointer + 1) == '/') {
            state = State::path_or_authority;
            // One slash is consumed here, and the next state looks for a second. Without it the
            // path follows, and open_segment writes the slash again, so "a:/b" gets the path "/b".
            ++pointer;
          } else {
            url_.opaque_path_ = true;
            state = State::opaque_path;
          }
        } else {
          // No scheme after all: start again from the first character.
          buffer.clear();
          state = State::no_scheme;
          // The loop's increment brings pointer to 0. Input that ends before a ":" arrives here as
          // well, so "abc" is read as a relative reference.
          pointer = -1;
        }
        break;

      case State::no_scheme:
        if (base_ == nullptr) return failure("relative URL without a base");
        // Such a base has no segments to resolve against, so only a bare fragment is accepted:
        // "#b" against "mailto:a" gives "mailto:a#b".
        if (base_->opaque_path_ && c != '#') return failure("relative URL against a base with an opaque path");
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (base_->scheme_ != "file") {
          state = State::relative;
          --pointer;
        } else {
          state = State::file;
          --pointer;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(pointer + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = State::relative;
          --pointer;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::relative:
        // Has to come before is_slash: whether a backslash counts as a slash depends on the scheme
        // just taken from the base.
        set_scheme(base_->scheme_);
        if (is_slash(c)) {
          state = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          // The base's query survives an empty reference or one that begins with "#". Against
          // "/a/b?q", "#f" gives "/a/b?q#f", while "c" drops the query and the last segment and
          // gives "/a/c".
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::fragment;
          } else if (c != end_of_input) {
            url_.query_.reset();
            shorten_path();
            state = State::path;
            --pointer;
          }
        }
        break;

      case State::relative_slash:
        if (special_ && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority_from_base();
          state = State::path;
          --pointer;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (c == '/' && at(pointer + 1) == '/') {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer;
        }
        break;

      case State::authority:
        if (c == '@') {
          parse_credentials(text_of(buffer));
          buffer.clear();
        } else if (c == end_of_input || c == '?' || c == '#' || is_slash(c)) {
          // Everything since the last "@" is the host and port: read it again.
          if (at_sign_seen_ && buffer.empty()) return failure("empty host");
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          const std::ptrdiff_t end = skip_until(pointer, [this](int next) {
            return next == '@' || next == '?' || next == '#' || is_slash(next);
          });
          buffer.add(static_cast<std::size_t>(pointer), static_cast<std::size_t>(end));
          pointer = end - 1;
        }
        break;

      case State::host:
        // Inside brackets a colon belongs to an IPv6 address; it falls through to the last branch
        // and starts the next run there.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return failure("empty host");
          auto host = url_detail::parse_host(text_of(buffer), special_);
          if (!host) return std::unexpected(std::move(host.error()));
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (c == end_of_input || c == '?' || c == '#' || is_slash(c)) {
          --pointer;
          if (special_ && buffer.empty()) return failure("empty host");
          auto host = url_detail::parse_host(text_of(buffer), special_);
          if (!host) return std::unexpected(std::move(host.error()));
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          const std::ptrdiff_t end = skip_until(pointer, [this](int next) {
            return next == ':' || next == '[' || next == ']' || next == '?' || next == '#' || is_slash(next);
          });
          buffer.add(static_cast<std::size_t>(pointer), static_cast<std::size_t>(end));
          pointer = end - 1;
        }
        break;

      case State::port:
        if (is_ascii_digit(c)) {
          buffer.add(static_cast<std::size_t>(pointer));
        } else if (c == end_of_input || c == '?' || c == '#' || is_slash(c)) {
          // A colon with no digits after it is accepted and leaves the port unset.
          if (!buffer.empty()) {
            if (auto port = parse_port(text_of(buffer)); !port) return std::unexpected(std::move(port.error()));
            buffer.clear();
          }
          state = State::path_start;
          --pointer;
        } else {
          return failure("invalid port number");
        }
        break;

      case State::file:
        set_scheme("file");
        url_.host_.emplace();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::fragment;
          } else if (c != end_of_input) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(rest_from(pointer))) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::path;
            --pointer;
          }
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            const std::string_view base_drive = first_segment(base_->path_);
            if (!starts_with_windows_drive_letter(rest_from(pointer)) &&
                is_normalized_windows_drive_letter(base_drive)) {
              url_.path_ += '/';
              url_.path_ += base_drive;
            }
          }
          state = State::path;
          --pointer;
        }
        break;

      case State::file_host:
        if (c == end_of_input || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (is_windows_drive_letter(text_of(buffer))) {
            // "file://C:/x" names a drive, not a host: the letter starts the path.
            open_segment();
            url_.path_ += text_of(buffer);
            buffer.clear();
            state = State::path;
          } else if (buffer.empty()) {
            url_.host_.emplace();
            state = State::path_start;
          } else {
            auto host = url_detail::parse_host(text_of(buffer), true);
            if (!host) return std::unexpected(std::move(host.error()));
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.add(static_cast<std::size_t>(pointer));
        }
        break;

      case State::path_start:
        if (special_) {
          state = State::path;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          url_.query_.emplace();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c != end_of_input) {
          state = State::path;
          if (c != '/') --pointer;
        }
        break;

      case State::path:
        // Opened on the first character after a slash, or at the end of the input: "a/" closes "a"
        // at the slash, then opens and closes an empty segment, which leaves the trailing slash.
        if (!segment_open_) open_segment();
        if (is_segment_end(c)) {
          close_segment(is_slash(c));
          if (c == '?') {
            url_.query_.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::fragment;
          }
        } else {
          // The rest of the segment in one go.
          const std::ptrdiff_t end = skip_until(pointer, [this](int next) { return is_segment_end(next); });
          append_encoded(url_.path_, slice(pointer, end), EncodeSet::path);
          pointer = end - 1;
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url_.query_.emplace();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c == ' ') {
          // A space before the query or fragment is escaped so that the
          // path's end survives a round trip through text.
          const int next = at(pointer + 1);
          // Of several spaces in a row the last alone is escaped: "a  ?q" gives the path "a %20".
          url_.path_ += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != end_of_input) {
          const std::ptrdiff_t end =
              skip_until(pointer, [](int next) { return next == '?' || next == '#' || next == ' '; });
          append_encoded(url_.path_, slice(pointer, end), EncodeSet::c0_control);
          pointer = end - 1;
        }
        break;

      case State::query:
        if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c != end_of_input) {
          const std::ptrdiff_t end = skip_until(pointer, [](int next) { return next == '#'; });
          // Every switch to this state creates query_ first, so the optional holds a string here.
          // Special schemes also escape "'".
          append_encoded(*url_.query_, slice(pointer, end), special_ ? EncodeSet::special_query : EncodeSet::query);
          pointer = end - 1;
        }
        break;

      case State::fragment:
        // The fragment runs to the end of the input.
        if (c != end_of_input) {
          append_encoded(*url_.fragment_, rest_from(pointer), EncodeSet::fragment);
          pointer = input_size - 1;
        }
        break;
    }
    // A state that stepped back at the end leaves pointer below input_size, which gives the next
    // state its turn on end_of_input.
    if (pointer >= input_size) break;
  }
  serialise();
  return std::move(url_);
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  // The parser keeps a view into clean's text, so clean is a named local that lives until run()
  // has returned.
  const CleanInput clean(input);
  return UrlParser(clean.text(), base).run();
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL carries the URL of the document that made it as its path.
    const auto inner = parse_url(path_);
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!is_special_scheme(scheme_) || scheme_ == "file" || !host_) return "null";
  std::string out = scheme_ + "://" + *host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

}  // namespace sorv
