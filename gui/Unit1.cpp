/*
 * Builds the program's main window on the Win32 API and handles its messages. Inside
 * CreateWindowExA, WM_NCCREATE stores the form in the window's user data, and from then on
 * WindowProc routes messages to it; WM_CREATE turns the control table into child windows, hands
 * their handles to backup_services_ and loads the settings into them. WM_DESTROY saves the
 * settings from the controls and keeps the result in pending_error_. The Backup button hands the
 * run to backup_, and a close asked for while it is busy is put off until cmdBackupClick finds it
 * done.
 */
#include "Unit1.h"

#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <utility>

#include "application_win32.h"
#include "control_text.h"
#include "folder_picker.h"
#include "form_texts.h"
#include "log_history.h"
#include "platform/shell_folder_dialog.h"
#include "resource.h"
#include "settings.h"

namespace mirtgui {
namespace {

// The main window: outer size, style (sizeable, system menu and minimise
// only).
constexpr int kFormWidth = 473;
constexpr int kFormHeight = 297;
// WS_THICKFRAME makes the frame sizeable, while the controls keep the fixed places the table gives
// them.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// Picks each control's window class and style in CreateControls.
enum class Kind { Label, Picture, Button, CheckBox, Edit, Progress };

struct ControlTemplate {
  // A pointer to the TForm1 field that receives the control's handle, so one loop fills every
  // field.
  HWND TForm1::*field;
  Kind kind;
  int id;
  // In pixels of the form's client area, with no scaling to the screen.
  int left, top, width, height;
  const char* text;
};

// The controls. Windows take the tab order from the creation order, so
// the focusable controls come first, in the table's tab order.
const ControlTemplate kControls[] = {
    {&TForm1::Button1, Kind::Button, IDC_BUTTON1, 368, 40, 75, 25, "Select"},
    {&TForm1::edit_from, Kind::Edit, IDC_EDIT_FROM, 136, 40, 201, 21, ""},
    {&TForm1::edit_to, Kind::Edit, IDC_EDIT_TO, 136, 96, 201, 21, ""},
    {&TForm1::Button2, Kind::Button, IDC_BUTTON2, 368, 88, 75, 25, "Select"},
    {&TForm1::cmdBackup, Kind::Button, IDC_CMDBACKUP, 248, 136, 75, 25, "Backup"},
    {&TForm1::Button3, Kind::Button, IDC_BUTTON3, 248, 176, 75, 25, "View Log"},
    {&TForm1::check_keep, Kind::CheckBox, IDC_CHECK_KEEP, 16, 236, 330, 17,
     "Keep removed and replaced files for 30 days"},
    {&TForm1::Button4, Kind::Button, IDC_BUTTON4, 368, 232, 75, 25, "About"},
    {&TForm1::Label1, Kind::Label, IDC_LABEL1, 152, 16, 66, 13, "From directory"},
    {&TForm1::Label2, Kind::Label, IDC_LABEL2, 152, 72, 56, 13, "To directory"},
    {&TForm1::Image1, Kind::Picture, IDC_IMAGE1, 16, 8, 105, 105, ""},
    {&TForm1::ProgressBar1, Kind::Progress, IDC_PROGRESSBAR1, 16, 140, 217, 16, ""},
    {&TForm1::Label3, Kind::Label, IDC_LABEL3, 16, 164, 217, 40, ""},
};
// The tooltip text over cmdBackup, added in CreateControls.
constexpr char kBackupHint[] = "Backup dir or restore";

}  // namespace

TForm1::TForm1(HINSTANCE instance, Services services) : instance_(instance), services_(std::move(services)) {}

// Both GDI objects come from CreateControls and stay null when it never ran or a load failed.
TForm1::~TForm1() {
  if (font_ != nullptr) DeleteObject(font_);
  if (logo_ != nullptr) DeleteObject(logo_);
}

bool TForm1::RegisterFormClass(HINSTANCE instance) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
  // The small icon is loaded at the system's small size; LoadIconA above gives only the large one.
  wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  // No class cursor: WM_SETCURSOR sets the window's own, the hourglass during a run.
  wc.hCursor = nullptr;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kFormClassName;
  return RegisterClassExA(&wc) != 0;
}

HWND TForm1::Show(int show_command) {
  // Centred on the primary screen: at 1920 pixels wide, left is (1920 - 473) / 2 = 723.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kFormWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kFormHeight) / 2;
  HWND window = CreateWindowExA(WS_EX_CONTROLPARENT, kFormClassName, kFormCaption, kFormStyle, left, top, kFormWidth,
                                kFormHeight, nullptr, nullptr, instance_, this);
  if (window == nullptr) return nullptr;
  // The window's own icons (the title bar's and the taskbar button's), set
  // on the window and not only on the class, so the taskbar shows ours.
  SendMessageA(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadIconA(instance_, MAKEINTRESOURCEA(IDI_PROGRAM))));
  SendMessageA(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadImageA(instance_, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  ShowWindow(window, show_command);
  UpdateWindow(window);
  // Button1 already exists, as it was made during WM_CREATE.
  SetFocus(Button1);
  return window;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Until WM_NCCREATE the user data is zero and messages go to DefWindowProcA.
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams);
    // Set here so that OnCreate can use handle_ before CreateWindowExA has returned.
    form->handle_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcA(window, message, w, l);
  return form->OnMessage(message, w, l);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      // TRUE tells Windows the item was drawn.
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The returned brush paints the control's background.
      return OnCtlColorStatic(reinterpret_cast<HDC>(w));
    case WM_SETCURSOR:
      // When the form does not set the cursor, DefWindowProcA lets the window under the mouse
      // choose its own.
      if (OnSetCursor(reinterpret_cast<HWND>(w), LOWORD(l))) return TRUE;
      break;
    case WM_ACTIVATE:
      // WA_ACTIVE and WA_CLICKACTIVE both count as active.
      OnActivate(LOWORD(w) != WA_INACTIVE);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      FormDestroy();
      // Cleared so that later messages, WM_NCDESTROY among them, go straight to DefWindowProcA and
      // no longer reach the form.
      SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
      // Ends the message loop.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(handle_, message, w, l);
}

void TForm1::OnCreate() {
  CreateControls();
  // Comes after CreateControls, which makes the handles it takes, and before FormCreate, whose
  // show_status goes through it.
  backup_services_.attach({handle_, edit_from, edit_to, Button1, Button2, ProgressBar1, Label3, check_keep});
  FormCreate();
}

void TForm1::CreateControls() {
  // "MS Sans Serif" at height -11; no scaling to the screen's text size.
  font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  // Left null when loading fails; OnDrawItem then draws nothing.
  logo_ = static_cast<HBITMAP>(LoadImageA(instance_, MAKEINTRESOURCEA(IDB_LOGO), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));

  for (const ControlTemplate& c : kControls) {
    const char* cls = "BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    switch (c.kind) {
      case Kind::Button:
        // Only buttons, the check box and the edits take WS_TABSTOP; labels, picture and progress
        // bar are skipped by Tab.
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case Kind::CheckBox:
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
      case Kind::Edit:
        cls = "EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case Kind::Label:
        cls = "STATIC";
        style |= SS_LEFT;
        break;
      case Kind::Picture:
        // Drawn by the form (WM_DRAWITEM), stretched to the box.
        cls = "STATIC";
        style |= SS_OWNERDRAW;
        break;
      case Kind::Progress:
        // Shown while a run goes on.
        cls = PROGRESS_CLASSA;
        style &= ~WS_VISIBLE;
        break;
    }
    HWND control = CreateWindowExA(ex_style, cls, c.text, style, c.left, c.top, c.width, c.height, handle_,
                                   reinterpret_cast<HMENU>(INT_PTR{c.id}), instance_, nullptr);
    // FALSE: no redraw now, as the form is not shown yet.
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Stores the handle into the field the template names.
    this->*(c.field) = control;
  }
  // The folder boxes take paths of any length; the engine says which are
  // too long.
  SendMessageA(edit_from, EM_SETLIMITTEXT, 0, 0);
  SendMessageA(edit_to, EM_SETLIMITTEXT, 0, 0);

  // The hint of cmdBackup.
  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr, instance_, nullptr);
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  // TTF_IDISHWND makes uId the button's handle and the tip cover the whole button; TTF_SUBCLASS
  // lets the tooltip watch the button's mouse itself, so no events need relaying.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(cmdBackup);
  tool.lpszText = const_cast<char*>(kBackupHint);
  SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::OnCommand(int id, int code) {
  // Only clicks count; notes from the edits are ignored, and the check box, checked by Windows
  // itself, falls to default.
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_BUTTON1:
      Button1Click();
      break;
    case IDC_BUTTON2:
      Button2Click();
      break;
    case IDC_BUTTON3:
      Button3Click();
      break;
    case IDC_BUTTON4:
      Button4Click();
      break;
    case IDC_CMDBACKUP:
      cmdBackupClick();
      break;
    default:
      break;
  }
}

void TForm1::OnDrawItem(const DRAWITEMSTRUCT& item) {
  // Image1 is the only owner-drawn control; without a logo the box is left undrawn.
  if (item.hwndItem != Image1 || logo_ == nullptr) return;
  BITMAP bm = {};
  GetObjectA(logo_, sizeof bm, &bm);
  HDC source = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(source, logo_);
  // HALFTONE scales more smoothly, and the brush origin must be set after choosing it, as that
  // mode requires.
  SetStretchBltMode(item.hDC, HALFTONE);
  SetBrushOrgEx(item.hDC, 0, 0, nullptr);
  // The whole bitmap, at its own size from GetObjectA, is stretched onto the control's rectangle.
  StretchBlt(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
             item.rcItem.bottom - item.rcItem.top, source, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // The logo is selected out again before the DC goes, so it stays free to be drawn next time and
  // deleted by the destructor.
  SelectObject(source, old);
  DeleteDC(source);
}

LRESULT TForm1::OnCtlColorStatic(HDC dc) {
  // Every control that asks through WM_CTLCOLORSTATIC, labels and the check box among them, gets
  // window text on the button face colour.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  // A system brush, which is never deleted.
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

bool TForm1::OnSetCursor(HWND over, int hit_test) {
  // Labels and the picture are transparent to the mouse, so the form's own
  // cursor shows over them too; edits and buttons set their own.
  if (over != handle_ || hit_test != HTCLIENT) return false;
  SetCursor(backup_services_.cursor());
  return true;
}

void TForm1::OnActivate(bool active) {
  // Keep the focus where it was when the window is activated again, as a
  // dialog does; Button1 when nothing had it yet.
  if (!active) {
    HWND focus = GetFocus();
    // Only a focus inside this window is kept, so a focus elsewhere never becomes the one
    // restored.
    if (focus != nullptr && IsChild(handle_, focus)) last_focus_ = focus;
    return;
  }
  SetFocus(last_focus_ != nullptr ? last_focus_ : Button1);
}

void TForm1::OnClose() {
  // Closing during a wait does not interrupt it; the window stays
  // working and goes as soon as the wait has ended.
  if (backup_.busy()) {
    close_pending_ = true;
    return;
  }
  // WM_DESTROY follows, and with it the settings are saved and the loop ends.
  DestroyWindow(handle_);
}

// --- Handlers -------------------------------------------------------------

void TForm1::FormCreate() {
  // The settings file's path is taken from the program's own path.
  const Settings settings = load_settings(services_.profile, settings_path_for(services_.program_path));
  set_text_of(edit_from, settings.fields.from);
  set_text_of(edit_to, settings.fields.to);
  backup_.set_last_backup(settings.last_backup);
  SendMessageA(check_keep, BM_SETCHECK, settings.keep_removed ? BST_CHECKED : BST_UNCHECKED, 0);
  // Shows the line of the last recorded run, when there is one.
  if (const std::optional<std::string> last = last_recorded_run(services_.fs)) backup_services_.show_status(*last);
}

void TForm1::FormDestroy() {
  // WM_DESTROY reaches the form before its children are gone, so the controls can still be read
  // here.
  const Settings settings{{text_of(edit_from), text_of(edit_to)},
                          backup_.last_backup(),
                          SendMessageA(check_keep, BM_GETCHECK, 0, 0) == BST_CHECKED};
  // The save's result is kept in pending_error_ rather than shown, as the window is going.
  pending_error_ = save_settings(services_.profile, settings_path_for(services_.program_path), settings);
}

void TForm1::Button1Click() {
  ShellFolderDialog dialog(handle_);
  // On success picker_dir_from_ holds the chosen folder, which goes into the box; on cancel the
  // box keeps its text.
  if (select_directory(dialog, services_.fs, kPickerPrompt, picker_dir_from_)) {
    set_text_of(edit_from, picker_dir_from_);
  }
}

void TForm1::Button2Click() {
  ShellFolderDialog dialog(handle_);
  // As for the source folder, with the backup's box and picker_dir_to_.
  if (select_directory(dialog, services_.fs, kPickerPrompt, picker_dir_to_)) {
    set_text_of(edit_to, picker_dir_to_);
  }
}

void TForm1::Button3Click() {
  // The shell's result is not looked at: a failure shows no message.
  if (services_.fs.file_exists(kLogName)) {
    ShellExecuteA(handle_, "open", kLogName, nullptr, nullptr, SW_SHOWNORMAL);
  } else {
    backup_services_.show_status(kNoLogText);
  }
}

void TForm1::Button4Click() {
  // The page lies in the program's directory, joined with a backslash.
  const std::string page = program_directory_of(services_.program_path) + "\\" + kAboutPage;
  ShellExecuteA(handle_, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::cmdBackupClick() {
  backup_.run();
  // A close asked for during the run is carried out here, once backup_ is no longer busy.
  if (close_pending_ && !backup_.busy()) {
    close_pending_ = false;
    DestroyWindow(handle_);
  }
}

}  // namespace mirtgui
