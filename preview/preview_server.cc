/*
 * Serves a generated site over HTTP and makes open pages reload after each run. Start binds the
 * address and runs the httplib loop on its own thread; each GET or HEAD goes to State::Serve,
 * which copies the site and run number under the mutex, resolves the path inside the site's real
 * root, and answers with a file, an index redirect, a listing or a 404. Each HTML answer carries a
 * script listening on kEventsPath; AnnounceRun raises the run number and wakes those streams, and
 * a page whose run differs reloads. Stop wakes the streams, stops the server and joins its thread.
 */
#include "preview/preview_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace morvane {
namespace {

constexpr std::size_t kThreads = 32;  // each open page holds one for its event stream
constexpr std::chrono::seconds kKeepAlive(15);

// Only ASCII letters change and every byte stays in place, so an index found in the lowered copy
// is valid in the original, as WithLiveReload needs.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsHtml(const std::string& type) { return type.rfind("text/html", 0) == 0; }

std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A path for a URL: every byte but the unreserved ones and "/" as %XX.
std::string EncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned so that those above 127 split into two hex digits: a space becomes
  // %20, and the two bytes of é become %C3%A9.
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The real path of `path`, symbolic links resolved; nullopt when it does not
// exist.
std::optional<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result = real;
  std::free(real);
  return result;
}

// A prefix test on whole components: with root /srv/www, both /srv/www and /srv/www/a are inside,
// but /srv/www2 is not.
bool IsInside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The page of a small HTML response of the server's own.
std::string OwnPage(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
         "</title></head>\n<body>\n" + body + "</body></html>\n";
}

}  // namespace

// Takes "PORT", "HOST:PORT" or "[IPV6]:PORT", split at the last colon; without a colon the host
// keeps ServeAddress's default. "[::1]:8080" gives host ::1 and port 8080, while "::1:8080" and
// ":80" are refused.
std::optional<ServeAddress> ParseServeAddress(std::string_view text) {
  ServeAddress address;
  std::string_view port = text;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return std::nullopt;  // an IPv6 address goes between brackets
    }
    if (host.empty()) return std::nullopt;
    address.host = std::string(host);
  }
  // Five digits at most keeps stoi in range: 99999 passes here and is refused below, while 123456
  // is refused here.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  address.port = std::stoi(std::string(port));
  if (address.port > 65535) return std::nullopt;
  return address;
}

// The extension counts only after the last slash, in any letter case: "a/b.PNG" gives image/png,
// while "a.d/b" and unknown extensions give application/octet-stream.
std::string ContentTypeOf(std::string_view file_name) {
  struct Type {
    const char* extension;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {"htm", "text/html"},       {"html", "text/html"},
      {"shtml", "text/html"},     {"xhtml", "application/xhtml+xml"},
      {"css", "text/css"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"}, {"json", "application/json"},
      {"xml", "application/xml"}, {"txt", "text/plain"},
      {"csv", "text/csv"},        {"md", "text/markdown"},
      {"png", "image/png"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
      {"svg", "image/svg+xml"},   {"ico", "image/vnd.microsoft.icon"},
      {"webp", "image/webp"},     {"avif", "image/avif"},
      {"bmp", "image/bmp"},       {"tif", "image/tiff"},
      {"tiff", "image/tiff"},     {"pdf", "application/pdf"},
      {"zip", "application/zip"}, {"gz", "application/gzip"},
      {"woff", "font/woff"},      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},        {"otf", "font/otf"},
      {"mp3", "audio/mpeg"},      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},       {"wav", "audio/wav"},
      {"mp4", "video/mp4"},       {"webm", "video/webm"},
      {"ogv", "video/ogg"},       {"wasm", "application/wasm"},
  };
  const std::size_t dot = file_name.rfind('.');
  const std::size_t slash = file_name.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string extension = Lower(file_name.substr(dot + 1));
    for (const Type& type : kTypes) {
      if (extension == type.extension) return type.type;
    }
  }
  return "application/octet-stream";
}

// The script reloads the page when an event names a run other than the one it was served in. It
// goes before the last "</body>", found in any letter case, or at the end when there is none: with
// run 3, "<p>x</p></BODY>" becomes "<p>x</p>", then the script comparing against "3", then
// "</BODY>".
std::string WithLiveReload(std::string_view html, std::uint64_t run) {
  const std::string script = "<script>(function(){var s=new EventSource(\"" +
                             std::string(kEventsPath) +
                             "\");s.onmessage=function(e){if(e.data!==\"" + std::to_string(run) +
                             "\"){s.close();location.reload();}};})();</script>";
  const std::size_t body = Lower(html).rfind("</body>");
  std::string out(html.substr(0, body == std::string::npos ? html.size() : body));
  out += script;
  if (body != std::string::npos) out += html.substr(body);
  return out;
}

// mutex guards site, run and stopping, which the request threads read; host, port, started and
// thread are used by Start, Stop and the accessors.
struct PreviewServer::State {
  httplib::Server http;
  std::thread thread;
  std::string host;
  int port = 0;
  bool started = false;

  std::mutex mutex;
  std::condition_variable announced;  // a run finished, or the server stops
  std::optional<ServedSite> site;
  // Raised once by each AnnounceRun; pages compare it with the run they were served in.
  std::uint64_t run = 0;
  bool stopping = false;

  void Serve(const httplib::Request& request, httplib::Response& response);
  void ServeEvents(httplib::Response& response);
  void ServeFile(const std::string& url, const std::string& file, std::uint64_t run,
                 httplib::Response& response);
  void ServeListing(const std::string& url, const std::string& dir, std::uint64_t run,
                    httplib::Response& response);
  void ServeMissing(const std::string& url, std::uint64_t run, httplib::Response& response);
};

void PreviewServer::State::Serve(const httplib::Request& request, httplib::Response& response) {
  // The path comes decoded: "%2e%2e" is ".." here.
  const std::string& url = request.path;
  // The event stream is answered before the site is looked at, so a page can listen before any
  // site is set.
  if (url == kEventsPath) return ServeEvents(response);
  ServedSite served;
  std::uint64_t current = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (site) served = *site;
    current = run;
  }
  response.set_header("Cache-Control", "no-cache");
  // The root is resolved on each request; with no site yet, or a root that does not exist, the
  // answer is a 503 page that reloads after the next run.
  const std::optional<std::string> root =
      served.root.empty() ? std::nullopt : RealPath(served.root);
  if (!root) {
    response.status = 503;
    response.set_content(
        WithLiveReload(OwnPage("Morvane", "<p>Le site n'est pas encore généré.</p>\n"), current),
        "text/html; charset=utf-8");
    return;
  }
  // Nothing outside the site's directory: no "..", and no symbolic link
  // that leads out of it.
  bool climbs = url.empty() || url[0] != '/' || url.find('\0') != std::string::npos;
  // Checks each segment between slashes: "/a/../b" climbs at its second segment, while "/a..b" and
  // "/.../x" do not.
  for (std::size_t start = 1; !climbs && start <= url.size();) {
    std::size_t end = url.find('/', start);
    if (end == std::string::npos) end = url.size();
    climbs = url.compare(start, end - start, "..") == 0;
    start = end + 1;
  }
  // The resolved path must still lie inside the resolved root, so a link leading out of the site
  // gives a 404 like a missing file.
  const std::optional<std::string> real = climbs ? std::nullopt : RealPath(*root + url);
  struct stat info;
  if (!real || !IsInside(*real, *root) || ::stat(real->c_str(), &info) != 0) {
    return ServeMissing(url, current, response);
  }
  if (S_ISDIR(info.st_mode)) {
    const std::string dir_url = url.back() == '/' ? url : url + "/";
    // The first index name that is a regular file inside the root wins: "/docs" with index_fr.htm
    // in it redirects to "/docs/index_fr.htm".
    for (const std::string& name : served.index_names) {
      const std::optional<std::string> page = RealPath(*real + "/" + name);
      struct stat page_info;
      if (page && IsInside(*page, *root) && ::stat(page->c_str(), &page_info) == 0 &&
          S_ISREG(page_info.st_mode)) {
        return response.set_redirect(EncodePath(dir_url + name), 302);
      }
    }
    if (url.back() != '/') return response.set_redirect(EncodePath(dir_url), 302);
    return ServeListing(url, *real, current, response);
  }
  if (!S_ISREG(info.st_mode)) return ServeMissing(url, current, response);
  ServeFile(url, *real, current, response);
}

void PreviewServer::State::ServeFile(const std::string& url, const std::string& file,
                                     std::uint64_t current, httplib::Response& response) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    return ServeMissing(url, current, response);
  }
  // The type follows the name asked for, as a web server does.
  const std::string type = ContentTypeOf(url);
  const auto size = static_cast<std::size_t>(info.st_size);
  // HTML is read whole because the script has to be inserted into it; a file whose size reads as
  // zero is read to its end in the same way.
  if (IsHtml(type) || size == 0) {
    std::string bytes;
    char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    response.set_content(IsHtml(type) ? WithLiveReload(bytes, current) : bytes, type);
    return;
  }
  // Other files are sent from the file opened now: a run that replaces it
  // meanwhile puts a new file in its place and leaves this one whole.
  auto shared = std::shared_ptr<int>(new int(fd), [](int* held) {
    ::close(*held);
    delete held;
  });
  // The descriptor stays open as long as any copy of the provider lives, and is closed along with
  // the last one.
  response.set_content_provider(
      size, type, [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        // pread leaves the descriptor's own offset alone and reads at most 64 KiB at the offset
        // asked for; end of file, a read error or a failed write returns false and ends the
        // response.
        const ssize_t got =
            ::pread(*shared, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
        return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
      });
}

// Lists names sorted byte by byte, directories marked with a slash and "../" first except at the
// root; links are relative, encoded as URL paths and then escaped as HTML. A directory that cannot
// be opened lists nothing.
void PreviewServer::State::ServeListing(const std::string& url, const std::string& dir,
                                        std::uint64_t current, httplib::Response& response) {
  std::vector<std::string> names;
  if (DIR* stream = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info;
      // stat follows links, so a link to a directory is listed as a directory.
      const bool is_dir = ::stat((dir + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      names.push_back(is_dir ? name + "/" : name);
    }
    ::closedir(stream);
  }
  std::sort(names.begin(), names.end());
  if (url != "/") names.insert(names.begin(), "../");
  std::string body = "<h1>" + EscapeHtml(url) + "</h1>\n<ul>\n";
  for (const std::string& name : names) {
    body +=
        "<li><a href=\"" + EscapeHtml(EncodePath(name)) + "\">" + EscapeHtml(name) + "</a></li>\n";
  }
  body += "</ul>\n";
  response.set_content(WithLiveReload(OwnPage(url, body), current), "text/html; charset=utf-8");
}

void PreviewServer::State::ServeMissing(const std::string& url, std::uint64_t current,
                                        httplib::Response& response) {
  response.status = 404;
  // The page reloads after the next run, which may write the file.
  response.set_content(
      WithLiveReload(OwnPage("404", "<h1>404</h1>\n<p>Introuvable : " + EscapeHtml(url) + "</p>\n"),
                     current),
      "text/html; charset=utf-8");
}

void PreviewServer::State::ServeEvents(httplib::Response& response) {
  response.set_header("Cache-Control", "no-cache");
  // The first event tells the run now finished, so a page served before a
  // run that ended before the page listened still reloads.
  auto sent = std::make_shared<std::optional<std::uint64_t>>();
  // sent starts empty, which differs from every run, so the first call sends at once: a page
  // served at run 4, with run 5 already over, gets "data: 5" and reloads, while one served at run
  // 5 gets 5 and stays.
  response.set_chunked_content_provider(
      "text/event-stream", [this, sent](std::size_t, httplib::DataSink& sink) {
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes for a new run, for Stop, or after kKeepAlive with neither; returning false once
        // stopping ends the stream.
        announced.wait_for(lock, kKeepAlive, [&] { return stopping || *sent != run; });
        if (stopping) return false;
        std::string message = ": ping\n\n";  // finds a page that has gone
        if (*sent != run) {
          *sent = run;
          message = "data: " + std::to_string(run) + "\n\n";
        }
        // The write happens without the lock, so a slow page holds up neither AnnounceRun nor the
        // other streams.
        lock.unlock();
        return sink.write(message.data(), message.size());
      });
}

PreviewServer::PreviewServer() : state_(std::make_unique<State>()) {}

PreviewServer::~PreviewServer() { Stop(); }

std::string PreviewServer::Start(const ServeAddress& address) {
  State& state = *state_;
  state.http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // The library's default also sets SO_REUSEPORT, with which a second server
  // would share a port in use instead of being refused.
  state.http.set_socket_options([](int sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // The pre-routing handler answers every request, so no route is registered; methods other than
  // GET and HEAD get 405 with an Allow header.
  state.http.set_pre_routing_handler(
      [&state](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET" || request.method == "HEAD") {
          state.Serve(request, response);
        } else {
          response.status = 405;
          response.set_header("Allow", "GET, HEAD");
        }
        return httplib::Server::HandlerResponse::Handled;
      });
  // Cleared so that an error code is reported only when binding set one; otherwise the message
  // falls back to "adresse inconnue".
  errno = 0;
  int port = address.port;
  bool bound;
  if (port == 0) {
    // With port 0 the library binds any free port and returns it; port() and Url() report that
    // port, while an error message repeats the port asked for.
    port = state.http.bind_to_any_port(address.host);
    bound = port > 0;
  } else {
    bound = state.http.bind_to_port(address.host, port);
  }
  if (!bound) {
    const int error = errno;
    return "impossible d'écouter sur " + address.host + ":" + std::to_string(address.port) + " : " +
           (error != 0 ? std::strerror(error) : "adresse inconnue");
  }
  state.host = address.host;
  state.port = port;
  state.started = true;
  std::atomic<bool> returned = false;
  state.thread = std::thread([&state, &returned] {
    state.http.listen_after_bind();
    returned = true;
  });
  // The library's stop() does nothing until its loop runs: wait for it, so
  // that a Stop() that comes at once still ends the server.
  while (!state.http.is_running() && !returned) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return "";
}

std::string PreviewServer::Url() const {
  const std::string& host = state_->host;
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(state_->port) + "/";
}

int PreviewServer::port() const { return state_->port; }

void PreviewServer::SetSite(ServedSite site) {
  // Requests that start after this see the new site; those already being answered keep their copy.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->site = std::move(site);
}

void PreviewServer::AnnounceRun() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->run;
  }
  // Notified after the lock is released; every waiting stream wakes and sends the new run.
  state_->announced.notify_all();
}

void PreviewServer::Stop() {
  State& state = *state_;
  if (!state.started) return;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stopping = true;
  }
  state.announced.notify_all();
  // The streams were woken first, so they return false at once instead of waiting up to kKeepAlive
  // while the server stops.
  state.http.stop();
  state.thread.join();
  state.started = false;
}

}  // namespace morvane
