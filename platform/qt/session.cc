// Start-up of Qt: the platform plugin, the message handler and the fonts.
#include "platform/qt/session.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QtCore/QFile>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_code.h"

namespace kr::qt {
namespace {

// Headless runs keep standard error for the system's own messages: Qt's
// notes and warnings (a missing runtime directory, an unsupported window
// hint) are dropped; its critical and fatal messages still show.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "qt: %s\n", message.toLocal8Bit().constData());
}

// A folder of links to our font files, and a folder for fontconfig's cache
// of it, under the user's cache directory (one pair per font directory):
// fontconfig then reads what it knows of the files from its cache instead
// of scanning them at every start. Empty when they cannot be made.
std::string LinkedFontDir(const std::string& dir, std::string* cache_dir) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string root = xdg != nullptr && *xdg == '/'     ? std::string(xdg)
                     : home != nullptr && *home == '/' ? std::string(home) + "/.cache"
                                                       : std::string();
  if (root.empty()) return "";
  std::uint32_t hash = 2166136261u;  // FNV-1a of the font directory
  for (unsigned char c : dir) hash = (hash ^ c) * 16777619u;
  char name[32];
  std::snprintf(name, sizeof name, "/fonts-%08x", static_cast<unsigned>(hash));
  const std::string base = root + "/korvel" + name;
  const std::string files = base + "/files";
  *cache_dir = base + "/cache";
  for (const std::string& d : {root, root + "/korvel", base, files, *cache_dir})
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return "";
  for (const std::string& file : FontFiles()) {
    const std::string target = dir + "/" + file;
    const std::string link = files + "/" + file;
    auto points_right = [&] {
      char buf[4096];
      const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
      return n == static_cast<ssize_t>(target.size()) &&
             target.compare(0, target.size(), buf, n) == 0;
    };
    if (points_right()) continue;
    // Runs that start together make the links together: a link another one
    // made meanwhile is as good as ours, so only a link to somewhere else
    // (never made here: the folder's name comes from the font directory)
    // is replaced.
    if (symlink(target.c_str(), link.c_str()) != 0) {
      if (errno != EEXIST) return "";
      if (points_right()) continue;
      unlink(link.c_str());
      if (symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST) return "";
    }
    if (!points_right()) return "";
  }
  return files;
}

// Replaces fontconfig's configuration by one that knows only our font files
// and has no rules, so that neither the machine's nor the user's settings
// (autohinting, emboldening, other faces) change a glyph. Qt reads fonts
// through fontconfig, which Qt Gui has loaded already; its functions are
// looked up by name, so the build needs no fontconfig headers. The files
// come through a folder of links with a cache where one can be made, else
// one by one. Returns false when fontconfig is not there (Qt then reads the
// files we add).
bool PinFontconfig(const std::string& dir) {
  void* lib = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  using Create = void* (*)();
  using AddFile = int (*)(void*, const unsigned char*);
  using ParseMemory = int (*)(void*, const unsigned char*, int);
  using SetCurrent = int (*)(void*);
  using Destroy = void (*)(void*);
  auto create = reinterpret_cast<Create>(dlsym(lib, "FcConfigCreate"));
  auto add = reinterpret_cast<AddFile>(dlsym(lib, "FcConfigAppFontAddFile"));
  auto add_dir = reinterpret_cast<AddFile>(dlsym(lib, "FcConfigAppFontAddDir"));
  auto parse = reinterpret_cast<ParseMemory>(dlsym(lib, "FcConfigParseAndLoadFromMemory"));
  auto set_current = reinterpret_cast<SetCurrent>(dlsym(lib, "FcConfigSetCurrent"));
  auto destroy = reinterpret_cast<Destroy>(dlsym(lib, "FcConfigDestroy"));
  bool ok = create != nullptr && add != nullptr && set_current != nullptr;
  if (ok) {
    void* config = create();
    std::string cache;
    const std::string linked =
        add_dir != nullptr && parse != nullptr ? LinkedFontDir(dir, &cache) : "";
    bool added = false;
    if (!linked.empty() && cache.find_first_of("<>&\"'") == std::string::npos) {
      const std::string xml =
          "<?xml version=\"1.0\"?><fontconfig><cachedir>" + cache + "</cachedir></fontconfig>";
      added = parse(config, reinterpret_cast<const unsigned char*>(xml.c_str()), 0) != 0 &&
              add_dir(config, reinterpret_cast<const unsigned char*>(linked.c_str())) != 0;
    }
    for (const std::string& file : FontFiles()) {
      if (added) break;
      const std::string path = dir + "/" + file;
      ok = ok && add(config, reinterpret_cast<const unsigned char*>(path.c_str())) != 0;
    }
    // Fontconfig takes its own reference to the current configuration.
    ok = ok && set_current(config) != 0;
    if (destroy != nullptr) destroy(config);
  }
  dlclose(lib);
  return ok;
}

}  // namespace

const std::vector<std::string>& FontFiles() {
  static const std::vector<std::string> files = {
      "DejaVuSansMono.ttf",  "DejaVuSansMono-Bold.ttf", "DejaVuSans.ttf",
      "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf",         "DejaVuSerif-Bold.ttf",
  };
  return files;
}

Result<std::unique_ptr<Session>> Session::Start(const SessionOptions& options) {
  for (const std::string& file : FontFiles()) {
    const std::string path = options.font_dir + "/" + file;
    if (!QFile::exists(QString::fromStdString(path))) {
      return Status::Error(err::kFileNotFound, path + " (install fonts-dejavu-core)");
    }
  }
  if (QCoreApplication::instance() != nullptr) {
    return Status::Error(err::kNotAvailable, "a Qt session is running already");
  }
  if (!options.headless && options.platform.empty() && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    return Status::Error(err::kNotAvailable, "no display (run with --headless, or -platform vnc)");
  }
  std::unique_ptr<Session> s(new Session(options));
  s->args_.push_back(options.app_name);
  if (options.headless || !options.platform.empty()) {
    s->args_.push_back("-platform");
    s->args_.push_back(options.headless ? "offscreen" : options.platform);
  }
  for (std::string& a : s->args_) s->argv_.push_back(a.data());
  s->argv_.push_back(nullptr);
  s->argc_ = static_cast<int>(s->args_.size());
  if (options.headless) qInstallMessageHandler(QuietHandler);
  // FreeType reads its hinting engine's settings from here when Qt first
  // loads a font; the defaults are the same on every machine.
  unsetenv("FREETYPE_PROPERTIES");
  const bool pinned = PinFontconfig(options.font_dir);
  // Without a display nothing needs GLib's event loop; Qt's own starts
  // faster (headless runs start once per test). Only the start reads the
  // variable, and programs run later do not inherit it.
  const bool set_no_glib = options.headless && std::getenv("QT_NO_GLIB") == nullptr;
  if (set_no_glib) setenv("QT_NO_GLIB", "1", 1);
  s->app_ = std::make_unique<QGuiApplication>(s->argc_, s->argv_.data());
  if (set_no_glib) unsetenv("QT_NO_GLIB");
  if (!pinned) {
    for (const std::string& file : FontFiles()) {
      const QString path = QString::fromStdString(options.font_dir + "/" + file);
      if (QFontDatabase::addApplicationFont(path) < 0) {
        return Status::Error(err::kFileNotFound, options.font_dir + "/" + file);
      }
    }
  }
  return s;
}

Session::Session(const SessionOptions& options) : options_(options) {}

Session::~Session() {
  app_.reset();
  if (options_.headless) qInstallMessageHandler(nullptr);
}

}  // namespace kr::qt
