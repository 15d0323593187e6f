// The numbers of the program's resources and of the framework's standard commands it uses.
#pragma once

#include "machine/trainer_commands.h"

// The student's own program: loading it into the running machine, loading it again (by the command and
// on a change of its file), and the assembler of sources.
constexpr int ID_DEBUG_LOAD_PROGRAM = 33020;
constexpr int ID_DEBUG_RELOAD_PROGRAM = 33021;
constexpr int ID_DEBUG_RELOAD_ON_CHANGE = 33022;
// The labels of a program loaded without its own: a symbol file chosen by the user.
constexpr int ID_DEBUG_LOAD_SYMBOLS = 33023;
constexpr int ID_EXTRAS_ASSEMBLER = 33063;

// Resources.
constexpr int IDR_MAINFRAME = 128;  // menu, accelerators, toolbar, application icon, document template string
constexpr int IDR_VEKTRATYPE = 129; // the document type's icon
constexpr int IDD_ABOUTBOX = 100;

// Start-up messages.
constexpr int IDP_OLE_INIT_FAILED = 100;
constexpr int IDP_SOCKETS_INIT_FAILED = 104;

// The framework's standard commands.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_MRU_FILE1 = 57616; // the recent files take 57616 onwards, one number each
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;

// Status bar panes: the prompt and the three lock indicators.
constexpr int ID_SEPARATOR = 0;
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;

// Framework strings.
constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// The number of entries of the recent file list.
constexpr int RECENT_FILE_COUNT = 4;
