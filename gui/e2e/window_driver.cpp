// End-to-end scenarios of the main window, driven from outside the
// window like a user would. The expected values are written out here from
// the window's design on purpose, not taken from the program's own sources.
//
//   window_driver SCENARIO PROGRAM_EXE WORKING_DIRECTORY RESULT_FILE
//
// PROGRAM_EXE is a private copy of mirtGUI.exe (its settings file goes
// beside it); WORKING_DIRECTORY becomes the program's current directory.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <exception>
#include <map>

#include "driver_support.h"
#include "support/ansi_path.h"
#include "support/temp_tree.h"

using namespace e2e;
using mirt::test::ansi_path;
using mirt::test::read_file;
using mirt::test::write_file;

namespace {

// Control identifiers as gui/resource.h defines them (the driver pins them
// too: another program's controls are found by id).
enum {
  // Ids run on from each enum's first value: kEditFrom is 1002 and so on up to kCheckKeep at 1008,
  // and the statics count up from 1101 to kLabel3 at 1105. The id order is not the tab order,
  // because check_keep has a higher id than Button4 yet comes before it when tabbing.
  kButton1 = 1001, kEditFrom, kEditTo, kButton2, kCmdBackup, kButton3, kButton4, kCheckKeep,
  kLabel1 = 1101, kLabel2, kImage1, kProgressBar1, kLabel3
};

// One control as designed. The layout scenario looks up each row by id and compares every field
// exactly.
struct Expected {
  const char* name;
  int id;
  const char* cls;
  // Left and top are in the form's client coordinates, and width and height are in pixels, so a
  // one-pixel shift fails the check.
  int left, top, width, height;
  const char* text;  // nullptr: not checked
  // Whether the control must carry WS_TABSTOP. Only controls that carry it can take part in the
  // Tab walk checked against kTabOrder.
  bool tab_stop;
};

// The window's controls as designed.
const Expected kTable[] = {
    {"Label1", kLabel1, "Static", 152, 16, 66, 13, "From directory", false},
    {"Label2", kLabel2, "Static", 152, 72, 56, 13, "To directory", false},
    {"Image1", kImage1, "Static", 16, 8, 105, 105, "", false},
    {"Button1", kButton1, "Button", 368, 40, 75, 25, "Select", true},
    {"edit_from", kEditFrom, "Edit", 136, 40, 201, 21, nullptr, true},
    {"edit_to", kEditTo, "Edit", 136, 96, 201, 21, nullptr, true},
    {"Button2", kButton2, "Button", 368, 88, 75, 25, "Select", true},
    {"cmdBackup", kCmdBackup, "Button", 248, 136, 75, 25, "Backup", true},
    {"Button3", kButton3, "Button", 248, 176, 75, 25, "View Log", true},
    {"check_keep", kCheckKeep, "Button", 16, 236, 330, 17, "Keep removed and replaced files for 30 days", true},
    {"Button4", kButton4, "Button", 368, 232, 75, 25, "About", true},
    // The run's status line, empty before a run.
    {"Label3", kLabel3, "Static", 16, 164, 217, 40, "", false},
};
// The order Tab visits the controls, starting at Button1. After Button4 the walk wraps back to
// Button1, and both tab loops use that wrap.
const int kTabOrder[] = {kButton1, kEditFrom, kEditTo, kButton2, kCmdBackup, kButton3, kCheckKeep, kButton4};
// Compared byte for byte with the form's WM_GETTEXT.
constexpr char kCaption[] = "Quiet tree copier";


// Builds a query such as \StringFileInfo\041904E3\FileDescription. The block name is the language
// and code page in hex, where 04E3 is 1251.
std::string version_string(const std::vector<char>& data, const char* block, const char* name) {
  char query[128];
  // The query is truncated silently if block and name together exceed the 128-byte buffer.
  std::snprintf(query, sizeof query, "\\StringFileInfo\\%s\\%s", block, name);
  char* value = nullptr;
  UINT length = 0;
  // An absent value yields "<missing>" instead of an empty string. A check that wants empty text
  // then fails when the key does not exist at all.
  if (!VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return "<missing>";
  }
  // The copy ends at the first NUL, so a terminator counted in length is not part of the result. A
  // zero length gives an empty string.
  return std::string(value, length > 0 ? std::strlen(value) : 0);
}

// The lowest-numbered icon group of the program: one 32 x 32, 16-colour
// image.
void check_main_icon() {
  // Loading as a data file maps the resources without running any of the program's code.
  HMODULE module = LoadLibraryExA(g_exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  E2E_CHECK(module != nullptr, "cannot load %s as data", g_exe.c_str());
  if (module == nullptr) return;
  // Looks up the icon group whose resource id is 1.
  HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  E2E_CHECK(group != nullptr, "no icon group 1");
  if (group != nullptr) {
    // The group's raw bytes. The count WORD sits at offset 4, and the first 14-byte entry starts
    // at offset 6, so dir[6], dir[7] and dir[8] are that image's width, height and colour count.
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    // GRPICONDIR: reserved, type, count (WORDs); then 14-byte entries:
    // width, height, colour count, reserved, planes, bit count, ...
    const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
    // With a count other than 1, only the first entry is inspected below.
    E2E_CHECK(count == 1, "%u icon images", count);
    E2E_CHECK(dir[6] == 32 && dir[7] == 32 && dir[8] == 16, "icon %ux%u, %u colours", dir[6],
              dir[7], dir[8]);
  }
  // Proves the group also resolves to a loadable image, which the raw header check alone does not.
  E2E_CHECK(LoadIconA(module, MAKEINTRESOURCEA(1)) != nullptr, "icon 1 does not load");
  FreeLibrary(module);
}

// --- Scenarios ------------------------------------------------------------

void layout() {
  // Every check in this scenario runs against the one started process.
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  HWND form = gui.form;
  E2E_CHECK(text_of(form) == kCaption, "caption \"%s\"", text_of(form).c_str());

  RECT outer = {};
  GetWindowRect(form, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  // Outer size including the frame and caption, not the client area.
  E2E_CHECK(width == 473 && height == 297, "outer size %d x %d", width, height);
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  // Centred with integer division. On a 1024 x 768 screen the window must sit at left (1024-473)/2
  // = 275 and top (768-297)/2 = 235, the half pixel being dropped.
  E2E_CHECK(outer.left == (screen_w - 473) / 2 && outer.top == (screen_h - 297) / 2,
            "not centred: at %ld,%ld on a %dx%d screen", outer.left, outer.top, screen_w,
            screen_h);

  // A sizeable frame with minimise but no maximise button. All four bits are checked separately so
  // each missing one is reported.
  const LONG style = GetWindowLongA(form, GWL_STYLE);
  E2E_CHECK((style & WS_THICKFRAME) != 0, "no sizeable border");
  E2E_CHECK((style & WS_SYSMENU) != 0, "no system menu");
  E2E_CHECK((style & WS_MINIMIZEBOX) != 0, "no minimise button");
  E2E_CHECK((style & WS_MAXIMIZEBOX) == 0, "has a maximise button");
  // The icons themselves cannot be read across processes under Wine
  // (WM_GETICON and GetClassLongPtr answer 0 there): the screenshot script
  // shows them; here the program's main icon is checked in its resources.
  check_main_icon();

  // Every row is checked even after earlier failures. A missing control skips only its own
  // remaining checks, so one run lists all layout faults.
  for (const Expected& e : kTable) {
    HWND c = control(form, e.id);
    E2E_CHECK(c != nullptr, "%s (id %d) missing", e.name, e.id);
    if (c == nullptr) continue;
    // Class names are compared ignoring case, because the class a control reports may differ in
    // case from the table.
    E2E_CHECK(_stricmp(class_of(c).c_str(), e.cls) == 0, "%s: class %s, want %s", e.name,
              class_of(c).c_str(), e.cls);
    // The rect is in the form's client coordinates, so left and top compare directly with the
    // design, and the size is right-left by bottom-top.
    const RECT r = client_rect_in(form, c);
    E2E_CHECK(r.left == e.left && r.top == e.top && r.right - r.left == e.width &&
                  r.bottom - r.top == e.height,
              "%s at %ld,%ld size %ldx%ld, want %d,%d %dx%d", e.name, r.left, r.top,
              r.right - r.left, r.bottom - r.top, e.left, e.top, e.width, e.height);
    if (e.text != nullptr) {
      E2E_CHECK(text_of(c) == e.text, "%s text \"%s\", want \"%s\"", e.name, text_of(c).c_str(),
                e.text);
    }
    const bool tab_stop = (GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) != 0;
    E2E_CHECK(tab_stop == e.tab_stop, "%s tab stop %d", e.name, tab_stop);
    E2E_CHECK(IsWindowVisible(c), "%s not visible", e.name);
  }

  // The keep box ticks and unticks itself when clicked, and is ticked
  // before any settings say otherwise.
  if (HWND keep = control(form, kCheckKeep); keep != nullptr) {
    // BS_TYPEMASK isolates the button type bits. An ordinary BS_CHECKBOX would fail here because
    // it does not toggle itself.
    E2E_CHECK((GetWindowLongA(keep, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX, "check_keep is no check box");
    // The scenario starts without a settings file, so the ticked state is the window's own
    // default.
    E2E_CHECK(SendMessageA(keep, BM_GETCHECK, 0, 0) == BST_CHECKED, "check_keep is not ticked at the first start");
  }

  // The run's progress bar, below the picture, shown only during a run.
  HWND bar = control(form, kProgressBar1);
  // One combined check, so a missing bar and a bar of the wrong class each count as a single
  // failure.
  E2E_CHECK(bar != nullptr && _stricmp(class_of(bar).c_str(), "msctls_progress32") == 0,
            "no progress bar");
  if (bar != nullptr) {
    const RECT r = client_rect_in(form, bar);
    // The bar shares Label3's left edge and width (16 and 217). It ends at 156, eight pixels above
    // the status line at 164.
    E2E_CHECK(r.left == 16 && r.top == 140 && r.right - r.left == 217 && r.bottom - r.top == 16,
              "progress bar at %ld,%ld size %ldx%ld", r.left, r.top, r.right - r.left,
              r.bottom - r.top);
    E2E_CHECK(!IsWindowVisible(bar), "the progress bar shows before any run");
    E2E_CHECK((GetWindowLongA(bar, GWL_STYLE) & WS_TABSTOP) == 0, "the progress bar takes focus");
  }

  // Tab order: from Button1 through the table's order, round to Button1.
  HWND at = control(form, kButton1);
  // i runs from 1 to 8, and step i wants kTabOrder[i % 8]. Step 8 therefore wants kTabOrder[0],
  // Button1, which proves the order wraps around.
  for (std::size_t i = 1; i <= std::size(kTabOrder); ++i) {
    // A static check on window styles and z-order; the key-driven walk below checks the same order
    // at run time.
    HWND next = GetNextDlgTabItem(form, at, FALSE);
    const int want = kTabOrder[i % std::size(kTabOrder)];
    E2E_CHECK(next == control(form, want), "tab step %zu: id %d, want %d", i, GetDlgCtrlID(next),
              want);
    at = next;
  }

  // Focus on Button1 at start, then the Tab key walks the tab order (the
  // message loop's dialog navigation).
  auto focus = [&] {
    // cbSize must be set before the call. If the call fails, hwndFocus stays null and the focus
    // checks fail.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // Reads the focus of the program's main thread, whose id the driver got from process creation.
    GetGUIThreadInfo(gui.process.dwThreadId, &info);
    return info.hwndFocus;
  };
  // Right after start, before any key is sent, the focus must already be on Button1.
  E2E_CHECK(focus() == control(form, kButton1), "focus on id %d, want Button1",
            GetDlgCtrlID(focus()));
  for (std::size_t i = 1; i <= std::size(kTabOrder); ++i) {
    HWND from = focus();
    // The lParam carries repeat count 1 and scan code 0x0F. The key-up value also sets the
    // previous-state and transition bits, as a real release would.
    PostMessageA(from, WM_KEYDOWN, VK_TAB, 0x000F0001);
    PostMessageA(from, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC00F0001u));
    const int want = kTabOrder[i % std::size(kTabOrder)];
    // The keys are posted, so focus moves only once the program's loop handles them, hence the
    // wait.
    E2E_CHECK(wait_for([&] { return focus() == control(form, want); }, 2000),
              "Tab from id %d went to id %d, want %d", GetDlgCtrlID(from), GetDlgCtrlID(focus()),
              want);
  }

  // The hint of cmdBackup: a tooltip window owned by the form.
  // (Its text cannot be read across processes; the count can.)
  LRESULT tools = -1;
  // Tooltip windows are top-level, so they are found by process and kept only if owned by the
  // form. If several qualify, the last one's count wins. With none, tools stays -1 and the check
  // fails.
  for (HWND w : windows_of(gui.process.dwProcessId, "tooltips_class32")) {
    if (GetWindow(w, GW_OWNER) == form) tools = SendMessageA(w, TTM_GETTOOLCOUNT, 0, 0);
  }
  E2E_CHECK(tools == 1, "hint tools: %lld, want the one of cmdBackup",
            static_cast<long long>(tools));

  // The version record.
  DWORD ignored = 0;
  // The second argument is an out value the call requires. Its value is not used.
  const DWORD size = GetFileVersionInfoSizeA(g_exe.c_str(), &ignored);
  E2E_CHECK(size > 0, "no version record");
  if (size > 0) {
    std::vector<char> data(size);
    GetFileVersionInfoA(g_exe.c_str(), 0, size, data.data());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query returns the fixed block. dwFileVersionMS 0x00010000 holds major 1 in the high
    // word and minor 0 in the low word, and LS 0 holds build and revision 0, giving 1.0.0.0.
    VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length);
    E2E_CHECK(fixed != nullptr && fixed->dwFileVersionMS == 0x00010000 &&
                  fixed->dwFileVersionLS == 0 && fixed->dwProductVersionMS == 0x00010000 &&
                  fixed->dwProductVersionLS == 0,
              "file/product version not 1.0.0.0");
    // The translation is a pair of WORDs, language then code page, which must match the 041904E3
    // block the strings are read from.
    WORD* translation = nullptr;
    VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                   &length);
    E2E_CHECK(translation != nullptr && translation[0] == 0x0419 && translation[1] == 1251,
              "translation not 0x0419/1251");
    E2E_CHECK(version_string(data, "041904E3", "FileDescription") == "Quiet Tree Copier",
              "FileDescription \"%s\"", version_string(data, "041904E3", "FileDescription").c_str());
    E2E_CHECK(version_string(data, "041904E3", "FileVersion") == "1.0.0.0", "FileVersion");
    E2E_CHECK(version_string(data, "041904E3", "ProductVersion") == "1.0.0.0", "ProductVersion");
    // Requires the key to exist with empty text, since an absent key reads as "<missing>".
    E2E_CHECK(version_string(data, "041904E3", "CompanyName").empty(), "CompanyName not empty");
  }
  // The window must end by itself with status 0 after WM_CLOSE.
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void first_start() {
  // Precondition: the scenario's private copy starts with no settings file beside it.
  E2E_CHECK(!file_exists(ini_path()), "settings file exists before the first start");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  E2E_CHECK(text_of(control(gui.form, kEditFrom)).empty(), "edit_from not empty");
  E2E_CHECK(text_of(control(gui.form, kEditTo)).empty(), "edit_to not empty");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  // Even with nothing typed, closing writes the settings: empty folders, no last pair, and the
  // keep box ticked.
  const std::string ini = read_file(ansi_path(ini_path()));
  E2E_CHECK(ini == ini_text("", ""), "settings file:\n%s", ini.c_str());
}

void settings_round_trip() {
  // Contains characters that cmd treats specially, so the round trip proves they are stored and
  // reloaded verbatim.
  const std::string from = "C:\\some source\\with & ^ % ( ) chars";
  const std::string to = "D:\\bak";
  {
    Gui gui;
    if (!gui.start(g_exe, g_cwd)) return;
    // One field is set in a single WM_SETTEXT, while the other goes through the edit control's key
    // handling.
    set_text(control(gui.form, kEditFrom), from);
    // The other field typed key by key.
    HWND edit_to = control(gui.form, kEditTo);
    // The cast keeps bytes above 127 from sign-extending into a wrong character code. An lParam of
    // 1 is a repeat count of one.
    for (char c : to) PostMessageA(edit_to, WM_CHAR, static_cast<unsigned char>(c), 1);
    // The characters are posted, so the text appears only after the program handles them.
    E2E_CHECK(wait_for([&] { return text_of(edit_to) == to; }, 3000), "typed \"%s\"",
              text_of(edit_to).c_str());
    E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  }
  const std::string ini = read_file(ansi_path(ini_path()));
  E2E_CHECK(ini == ini_text(from, to),
            "settings file:\n%s", ini.c_str());
  // The next start, from another current directory: the settings file is
  // still the one beside the program.
  CreateDirectoryA(join(g_cwd, "elsewhere").c_str(), nullptr);
  {
    Gui gui;
    // Starting in another current directory checks that the settings are found through the
    // program's own path, not the working directory.
    if (!gui.start(g_exe, join(g_cwd, "elsewhere"))) return;
    E2E_CHECK(text_of(control(gui.form, kEditFrom)) == from, "edit_from \"%s\"",
              text_of(control(gui.form, kEditFrom)).c_str());
    E2E_CHECK(text_of(control(gui.form, kEditTo)) == to, "edit_to \"%s\"",
              text_of(control(gui.form, kEditTo)).c_str());
    // Clearing a field must write an empty value, not keep the old one.
    set_text(control(gui.form, kEditTo), "");
    E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  }
  const std::string emptied = read_file(ansi_path(ini_path()));
  E2E_CHECK(emptied == ini_text(from, ""),
            "an emptied field is written as an empty value:\n%s", emptied.c_str());
  // The settings file name must not appear in the other current directory.
  E2E_CHECK(!file_exists(join(join(g_cwd, "elsewhere"), "mirtGUI.ini")),
            "settings written into the current directory");
}

void long_value() {
  // dir_from is 3000 characters long and dir_to exactly 2047. Both fields are expected to hold
  // 2047 characters: the longer value is cut by 953, and the one at the limit is kept whole.
  write_file(ansi_path(ini_path()), "[option]\r\ndir_from=" + std::string(3000, 'f') +
                                        "\r\ndir_to=" + std::string(2047, 't') + "\r\n");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  const std::string from = text_of(control(gui.form, kEditFrom));
  const std::string to = text_of(control(gui.form, kEditTo));
  E2E_CHECK(from == std::string(2047, 'f'), "edit_from has %zu characters", from.size());
  E2E_CHECK(to == std::string(2047, 't'), "edit_to has %zu characters", to.size());
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void write_error() {
  // A directory where the settings file should be: the profile writer is
  // refused, and the program's error box follows the window.
  CreateDirectoryA(ini_path().c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  // Closing is what writes the settings, so the error comes only after this message.
  PostMessageA(gui.form, WM_CLOSE, 0, 0);
  // The box is looked up by process, because the form it followed may already be gone.
  HWND box = wait_for_window(gui.process.dwProcessId, "#32770", "mirtgui", 10000);
  E2E_CHECK(box != nullptr, "no error box captioned \"mirtgui\"");
  if (box != nullptr) {
    // The form must already be destroyed when the box shows, not sit disabled under it.
    E2E_CHECK(!IsWindow(gui.form), "the window is still there under the error box");
    // Static 0xFFFF holds a message box's text.
    const std::string text = text_of(GetDlgItem(box, 0xFFFF));
    const std::string want = "Unable to write to " + ini_path() + ".";
    // Compared ignoring case, as the path the program builds may differ in case from ini_path().
    E2E_CHECK(_stricmp(text.c_str(), want.c_str()) == 0, "box text \"%s\", want \"%s\"",
              text.c_str(), want.c_str());
    E2E_CHECK(GetDlgItem(box, IDOK) != nullptr, "no OK button");
    // Posting IDOK dismisses the box without blocking the driver.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  // The form was destroyed already, so the handle no longer names a window of this run.
  gui.form = nullptr;
  E2E_CHECK(gui.close_and_wait() == 0, "program did not end after the box");
}

void view_log() {
  // Makes .txt open in notepad, then closes any notepad left over, so only windows opened by this
  // scenario count.
  open_in_notepad(".txt", "txtfile");
  close_notepads();
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  HWND view_log_button = control(gui.form, kButton3);

  note("no __output.txt: nothing opens, and the status line says so");
  click(view_log_button);
  const std::string no_log = "No log yet: __output.txt is written by the first run.";
  E2E_CHECK(wait_for([&] { return text_of(control(gui.form, kLabel3)) == no_log; }, 5000),
            "status line \"%s\"", text_of(control(gui.form, kLabel3)).c_str());
  // A viewer cannot be waited for to not appear, so the driver pauses long enough for a wrongly
  // started one to show.
  Sleep(1500);
  E2E_CHECK(notepads().empty(), "a viewer opened without a log");
  E2E_CHECK(windows_of(gui.process.dwProcessId, "#32770").empty(), "a box opened without a log");

  note("a directory named __output.txt does not count");
  const std::string log = join(g_cwd, "__output.txt");
  // A directory with the log's name must be treated as no log.
  CreateDirectoryA(log.c_str(), nullptr);
  click(view_log_button);
  Sleep(1500);
  E2E_CHECK(notepads().empty(), "a viewer opened for a directory");
  // Removed so that write_file can create the real file under the same name.
  RemoveDirectoryA(log.c_str());

  note("__output.txt in the current directory: the viewer opens it");
  // The log lies in the program's current directory, g_cwd.
  write_file(ansi_path(log), "the run's log\r\n");
  click(view_log_button);
  E2E_CHECK(wait_for_notepad_with("__output") != nullptr, "no viewer opened the log");
  close_notepads();
  // Opening the viewer must leave the program running.
  E2E_CHECK(gui.running(), "the program ended");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// About opens the royalty.html that lies beside the program, from any
// current directory.
void about() {
  open_in_notepad(".html", "htmlfile");
  close_notepads();
  // The program's directory is g_exe up to its last backslash.
  const std::string page = join(g_exe.substr(0, g_exe.find_last_of('\\')), "royalty.html");
  // Checked first, so a missing page is reported as a fixture fault rather than as a fault of
  // About.
  E2E_CHECK(read_file(ansi_path(page)).find("Quiet Tree Copier") != std::string::npos,
            "no royalty.html beside the program");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  click(control(gui.form, kButton4));
  E2E_CHECK(wait_for_notepad_with("royalty") != nullptr, "About opened no royalty.html");
  close_notepads();
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void picker_for(Gui& gui, int button, int edit) {
  // Kept so the check after cancelling can show the field is unchanged.
  const std::string before = text_of(control(gui.form, edit));
  click(control(gui.form, button));
  HWND dialog = wait_for_window(gui.process.dwProcessId, "#32770", "Browse for Folder", 10000);
  E2E_CHECK(dialog != nullptr, "no browse-for-folder dialog for button %d", button);
  if (dialog == nullptr) return;
  E2E_CHECK(child_with_text(dialog, "Select Dir") != nullptr, "no prompt \"Select Dir\"");
  // Owned by the form and disabling it, the dialog is modal to the window.
  E2E_CHECK(GetWindow(dialog, GW_OWNER) == gui.form, "dialog not owned by the window");
  E2E_CHECK(!IsWindowEnabled(gui.form), "the window stays enabled under the dialog");
  // Cancelled by a posted IDCANCEL, as if the user pressed Cancel.
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  E2E_CHECK(wait_for([&] { return !IsWindow(dialog); }, 5000), "dialog did not close");
  // The form is re-enabled only after the dialog ends, so this too needs a wait.
  E2E_CHECK(wait_for([&] { return IsWindowEnabled(gui.form) != 0; }, 2000),
            "the window stays disabled after the dialog");
  E2E_CHECK(text_of(control(gui.form, edit)) == before, "cancel changed the field to \"%s\"",
            text_of(control(gui.form, edit)).c_str());
}

// Confirms the dialog as it opens. Rooted at the top of the shell
// namespace, it opens on the desktop, a file-system folder: the field then
// holds the desktop directory's path.
void picker_confirm() {
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  // A known value, so any change made by OK shows in the field.
  set_text(control(gui.form, kEditTo), "before");
  click(control(gui.form, kButton2));
  HWND dialog = wait_for_window(gui.process.dwProcessId, "#32770", "Browse for Folder", 10000);
  E2E_CHECK(dialog != nullptr, "no browse-for-folder dialog");
  if (dialog == nullptr) return;
  // OK may become enabled only after the dialog selects its starting folder, hence the wait before
  // confirming.
  E2E_CHECK(wait_for([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0; }, 3000),
            "OK is disabled for the desktop");
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  E2E_CHECK(wait_for([&] { return !IsWindow(dialog); }, 5000), "dialog did not close");
  char desktop[MAX_PATH] = {};
  // The driver runs in the same prefix, so its desktop directory is the one the program's dialog
  // returns.
  SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
  const std::string chosen = text_of(control(gui.form, kEditTo));
  E2E_CHECK(_stricmp(chosen.c_str(), desktop) == 0, "edit_to \"%s\", want \"%s\"",
            chosen.c_str(), desktop);
  // Confirming Button2's dialog must leave edit_from alone.
  E2E_CHECK(text_of(control(gui.form, kEditFrom)).empty(), "edit_from changed");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void picker() {
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  // Both fields hold hand-set values so that cancelled pickers can be seen to keep them, on screen
  // and in the saved settings.
  set_text(control(gui.form, kEditFrom), "Z:\\tmp");
  set_text(control(gui.form, kEditTo), "typed by hand");
  note("Button1 (edit_from)");
  picker_for(gui, kButton1, kEditFrom);
  note("Button2 (edit_to)");
  picker_for(gui, kButton2, kEditTo);
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  // After both cancels the settings file must record the hand-set values.
  const std::string ini = read_file(ansi_path(ini_path()));
  E2E_CHECK(ini == ini_text("Z:\\tmp", "typed by hand"),
            "settings after cancelled pickers:\n%s", ini.c_str());
}

}  // namespace

// backup_scenarios.cpp: the Backup action.
void add_backup_scenarios(std::map<std::string, void (*)()>& scenarios);

int main(int argc, char** argv) {
  // Status 2 marks misuse, distinct from 1, which means failed checks.
  if (argc != 5) {
    std::printf("usage: window_driver SCENARIO PROGRAM_EXE WORKING_DIRECTORY RESULT_FILE\n");
    return 2;
  }
  g_exe = argv[2];
  g_cwd = argv[3];
  // The scenario names as ctest passes them, mapped to their functions.
  std::map<std::string, void (*)()> scenarios = {
      {"layout", layout},           {"first-start", first_start},
      {"settings", settings_round_trip}, {"long-value", long_value},
      {"write-error", write_error}, {"view-log", view_log}, {"about", about},
      {"picker", picker},           {"picker-confirm", picker_confirm},
  };
  // Adds the Backup scenarios to the same table before the lookup.
  add_backup_scenarios(scenarios);
  auto it = scenarios.find(argv[1]);
  if (it == scenarios.end()) {
    std::printf("unknown scenario %s\n", argv[1]);
    return 2;
  }
  std::printf("scenario %s\n", argv[1]);
  // A fixture the support library cannot make is a failure of the
  // scenario, not of the driver.
  try {
    // An exception ends only this scenario. It is counted as one failure, and the result is still
    // printed and written.
    it->second();
  } catch (const std::exception& error) {
    E2E_CHECK(false, "the scenario stopped: %s", error.what());
  }
  std::printf("%s: %d failure(s)\n", argv[1], failures);
  // Started through a Wine desktop (explorer /desktop=...), whose exit
  // status is not ours: the result goes to a file as well.
  write_file(ansi_path(argv[4]), failures == 0 ? "passed\n" : "failed\n");
  // The status is 1 rather than the failure count, so many failures cannot wrap around to a
  // success value.
  return failures == 0 ? 0 : 1;
}
