#ifndef MORVANE_PREVIEW_PREVIEW_SERVER_H_
#define MORVANE_PREVIEW_PREVIEW_SERVER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where the preview server listens.
struct ServeAddress {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
};

// "PORT", "ADDRESS:PORT" or "[IPV6]:PORT"; nullopt when the text is none of
// them or the port is beyond 65535.
std::optional<ServeAddress> ParseServeAddress(std::string_view text);

// The path of the live-reload event stream, which no site file can have: the
// walk never mirrors a hidden directory.
inline constexpr char kEventsPath[] = "/.morvane/events";

// The content type of a file, from its extension, ignoring ASCII case;
// "application/octet-stream" for an unknown one.
std::string ContentTypeOf(std::string_view file_name);

// `html` with the live-reload script before its last "</body>" (ignoring
// case), or at its end when it has none. The script reloads the page when
// the event stream announces a run other than `run`.
std::string WithLiveReload(std::string_view html, std::uint64_t run);

// The site that the server shows.
struct ServedSite {
  std::string root;                      // the source root's mirror (UTF-8 path)
  std::vector<std::string> index_names;  // a directory's page names, in order of preference
};

// An HTTP server over a site's directory, for looking at it while it is
// built: GET and HEAD only; a directory URL goes to the directory's index
// page, or lists the directory; nothing outside the directory is ever
// served, whatever the URL or a symbolic link says; HTML responses carry a
// script that reloads the page after each run.
class PreviewServer {
 public:
  PreviewServer();
  ~PreviewServer();  // stops the server
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // Listens on `address` and serves on threads of its own. Returns an empty
  // text, or why it cannot listen (the port is taken, the address unknown).
  std::string Start(const ServeAddress& address);
  // The URL of the site's root, "http://127.0.0.1:8080/", once started.
  std::string Url() const;
  int port() const;

  // Serves `site` from now on. Before the first call every request gets
  // "503 Service Unavailable".
  void SetSite(ServedSite site);
  // Tells every open page that a run has finished, so it reloads.
  void AnnounceRun();

  // Stops listening and ends every connection. Called again, does nothing.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morvane

#endif  // MORVANE_PREVIEW_PREVIEW_SERVER_H_
