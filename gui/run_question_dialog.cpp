#include "run_question_dialog.h"

#include "control_text.h"
#include "resource.h"

namespace mirtgui {
namespace {

struct Question {
  const std::string* text;
  std::string list;
};

INT_PTR CALLBACK question_procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_INITDIALOG: {
      const Question& question = *reinterpret_cast<const Question*>(l);
      set_text_of(GetDlgItem(dialog, IDC_QUESTION_TEXT), *question.text);
      HWND list = GetDlgItem(dialog, IDC_QUESTION_LIST);
      SendMessageA(list, EM_SETLIMITTEXT, 0, 0);
      set_text_of(list, question.list);
      // No has the focus, so Enter and Space answer No.
      SetFocus(GetDlgItem(dialog, IDNO));
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDYES:
          EndDialog(dialog, IDYES);
          return TRUE;
        case IDNO:
        case IDCANCEL:
          EndDialog(dialog, IDNO);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

bool ask_before_run(HWND owner, const std::string& text, const std::vector<std::string>& lines) {
  Question question{&text, {}};
  for (const std::string& line : lines) question.list += line + "\r\n";
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_RUN_QUESTION), owner, question_procedure,
                         reinterpret_cast<LPARAM>(&question)) == IDYES;
}

}  // namespace mirtgui
