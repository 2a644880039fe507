#pragma once
// Resource and control identifiers, shared by mirtGUI.rc and the code.

// The program's main icon: the lowest-numbered icon is the one the shell
// shows for the file, the window and the taskbar button.
#include "program_icon.h"
#define IDB_LOGO 100

// Controls of Form1, numbered in their tab order; the labels and
// the picture take no focus.
#define IDC_BUTTON1 1001
#define IDC_EDIT_FROM 1002
#define IDC_EDIT_TO 1003
#define IDC_BUTTON2 1004
#define IDC_CMDBACKUP 1005
#define IDC_BUTTON3 1006
#define IDC_BUTTON4 1007
// Whether runs keep what they remove or replace.
#define IDC_CHECK_KEEP 1008
#define IDC_LABEL1 1101
#define IDC_LABEL2 1102
#define IDC_IMAGE1 1103
// The run's progress and status line, below the picture: no focus either.
#define IDC_PROGRESSBAR1 1104
#define IDC_LABEL3 1105

// The question before a run that could lose work (run_question_dialog.h).
// Its text has the id of a message box's text, so that it reads like one.
#define IDD_RUN_QUESTION 200
#define IDC_QUESTION_TEXT 0xFFFF
#define IDC_QUESTION_LIST 201
