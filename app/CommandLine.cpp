/*
 * Turns the arguments after the program name into one action and the text to print, before any
 * window exists. ParseCommandLine walks the list once. -h/--help and --version return at once.
 * Option names found in the two Qt tables are skipped, together with their value when they take
 * one. Anything else records an error, and the loop keeps going, so a later --help or --version
 * still wins; only the first error is kept.
 */
#include "app/CommandLine.h"

#include "base/Banner.h"

#include <algorithm>
#include <string_view>

namespace tessel {

namespace {

// The options every Qt program takes, given with one or two dashes.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "name",          "title",      "visual"};
// Qt options that take no value. Written with '=' they count as unknown, so '-reverse=1' is an
// error.
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const char* const kUsage =
    "Usage: tessel [OPTION]...\n"
    "Configure a Camera Link area-scan camera over its serial channel: the Select Port\n"
    "window finds the camera, the main window shows its status and opens a window for\n"
    "each group of its settings.\n"
    "\n"
    "Options:\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "  -platform NAME       the window system plugin (xcb, wayland, offscreen, ...)\n"
    "  -style NAME          the widget style\n"
    "  Other options of the Qt toolkit (-reverse, -qwindowgeometry, ...) are accepted.\n"
    "\n"
    "Environment:\n"
    "  CLSERIALPATH         colon-separated folders searched first for the Camera Link\n"
    "                       serial libraries (clser*.so)\n"
    "  XDG_DATA_HOME        holds Norvex/Tessel/Tessel.ini and Tessel.log\n"
    "                       (default ~/.local/share)\n"
    "\n"
    "tessel-cli does the same from a shell; see tessel(1) and tessel-cli(1).\n";

// True when the name equals an entry; both tables hold string_views, so either can be searched.
bool contains(const auto& list, std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

CommandLine error(const std::string& message) {
    return {CommandLine::Action::Error,
            "tessel: " + message + "\nTry 'tessel --help' for more information.\n"};
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") return {CommandLine::Action::Help, kUsage};
        if (arg == "--version") return {CommandLine::Action::Version, "tessel " + VersionNumber() + "\n"};
        // Plain words and a lone '-' are not options. Only the first stray one becomes the error
        // text, e.g. "unexpected argument 'foo'".
        if (arg.size() < 2 || arg[0] != '-') {
            if (result.action == CommandLine::Action::Run)
                result = error("unexpected argument '" + arg + "'");
            continue;
        }
        // A Qt option: -name or --name, its value as the next argument or after '='.
        std::string_view name(arg);
        // Strips one or two dashes, so '-style', '--style' and '--style=x' all give the name
        // 'style'.
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        const size_t eq = name.find('=');
        const bool attached = eq != std::string_view::npos;
        if (attached) name = name.substr(0, eq);
        if (contains(kQtOptionsWithValue, name)) {
            // A value-taking option without '=' consumes the next argument. Example: '-platform
            // offscreen' skips both entries, while '-platform' as the last argument gives "option
            // '-platform' needs a value".
            if (!attached && ++i >= args.size() && result.action == CommandLine::Action::Run)
                result = error("option '" + arg + "' needs a value");
            continue;
        }
        if (contains(kQtFlags, name) && !attached) continue;
        // --help or --version later on the line still wins over a wrong option.
        if (result.action == CommandLine::Action::Run) result = error("unknown option '" + arg + "'");
    }
    return result;
}

} // namespace tessel
