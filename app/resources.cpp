// The program's German resources: menu, accelerators, toolbar, status bar panes, strings, template string.
#include "app/resources.h"

#include <array>

#include "app/resource.h"

namespace
{

// The part of a text after the tab only names the key; the key itself is bound in ACCELERATORS, so
// a shortcut is changed in both tables. The array size must match the entries: too small does not
// compile, too large pads the end with items of null text and number 0, which look like
// separators.
constexpr std::array<MenuItemResource, 12> FILE_MENU = {{
    {"&Neu\tStrg+N", ID_FILE_NEW},
    {"Ö&ffnen...\tStrg+O", ID_FILE_OPEN},
    {"&Speichern\tStrg+S", ID_FILE_SAVE},
    {"Speichern &unter...", ID_FILE_SAVE_AS},
    {nullptr, ID_SEPARATOR},
    {"&Drucken...\tStrg+P", ID_FILE_PRINT},
    {"&Seitenansicht", ID_FILE_PRINT_PREVIEW},
    {"Dru&ckeinrichtung...", ID_FILE_PRINT_SETUP},
    {nullptr, ID_SEPARATOR},
    {"Letzte Datei", ID_FILE_MRU_FILE1, true},
    {nullptr, ID_SEPARATOR},
    {"&Beenden", ID_APP_EXIT},
}};
// Each of these commands has a second key in ACCELERATORS that the menu text does not name, such
// as Alt+Backspace for ID_EDIT_UNDO.
constexpr std::array<MenuItemResource, 5> EDIT_MENU = {{
    {"&Rückgängig\tStrg+Z", ID_EDIT_UNDO},
    {nullptr, ID_SEPARATOR},
    {"&Ausschneiden\tStrg+X", ID_EDIT_CUT},
    {"&Kopieren\tStrg+C", ID_EDIT_COPY},
    {"&Einfügen\tStrg+V", ID_EDIT_PASTE},
}};
constexpr std::array<MenuItemResource, 2> VIEW_MENU = {{
    {"&Symbolleiste", ID_VIEW_TOOLBAR},
    {"Status&leiste", ID_VIEW_STATUS_BAR},
}};
constexpr std::array<MenuItemResource, 1> HELP_MENU = {{
    {"&Info über VekTrainer...", ID_APP_ABOUT},
}};
constexpr std::array<MenuItemResource, 3> CONTROL_MENU = {{
    {"Power", ID_CONTROL_POWER},
    {"Reset", ID_CONTROL_RESET},
    {"Terminal", ID_CONTROL_TERMINAL},
}};
// The first item names its fields to reach checkedText without listing those between; C++ does not
// let one initialiser mix named and positional fields, so such an item is written wholly by name.
// F5 stays the key under both of its texts.
constexpr std::array<MenuItemResource, 21> DEBUG_MENU = {{
    {.text = "&Anhalten\tF5", .id = ID_DEBUG_PAUSE, .checkedText = "&Fortsetzen\tF5"},
    {"&Einzelschritt\tF11", ID_DEBUG_STEP},
    {"&Prozedurschritt\tF10", ID_DEBUG_STEP_OVER},
    {"&Bis Rücksprung\tUmschalt+F11", ID_DEBUG_STEP_OUT},
    {nullptr, ID_SEPARATOR},
    {"&Haltepunkt ein/aus\tF9", ID_DEBUG_BREAKPOINT},
    {nullptr, ID_SEPARATOR},
    {"&Debugger-Fenster", ID_DEBUG_WINDOW},
    {"Bei &ungültigem Befehl anhalten", ID_DEBUG_STOP_ON_INVALID},
    {"&Trace aufzeichnen...", ID_DEBUG_TRACE},
    {nullptr, ID_SEPARATOR},
    {"Programm &laden...\tStrg+L", ID_DEBUG_LOAD_PROGRAM},
    {"Programm &neu laden\tStrg+R", ID_DEBUG_RELOAD_PROGRAM},
    {"Bei Änderung neu laden", ID_DEBUG_RELOAD_ON_CHANGE},
    {"Sy&mbole laden...", ID_DEBUG_LOAD_SYMBOLS},
    {nullptr, ID_SEPARATOR},
    {"Zustand &speichern...\tUmschalt+F7", ID_DEBUG_SAVE_STATE},
    {"Zustand &laden...\tUmschalt+F8", ID_DEBUG_LOAD_STATE},
    {nullptr, ID_SEPARATOR},
    {"Schritt &zurück\tStrg+F11", ID_DEBUG_STEP_BACK},
    {"Zurück bis Haltepunkt\tStrg+F5", ID_DEBUG_BACK_TO_BREAKPOINT},
}};
// Stands before EXTRAS_MENU because that table's constant initialiser takes a span over this one.
// A new speed must set radio like the others, and needs its prompt in STRING_TABLE.
constexpr std::array<MenuItemResource, 5> SPEED_MENU = {{
    {.text = "&Unbegrenzt", .id = ID_EXTRAS_SPEED_UNLIMITED, .radio = true},
    {.text = "&1 MHz", .id = ID_EXTRAS_SPEED_1MHZ, .radio = true},
    {.text = "&2 MHz", .id = ID_EXTRAS_SPEED_2MHZ, .radio = true},
    {.text = "&4 MHz", .id = ID_EXTRAS_SPEED_4MHZ, .radio = true},
    {.text = "&Andere...", .id = ID_EXTRAS_SPEED_OTHER, .radio = true},
}};
constexpr std::array<MenuItemResource, 5> EXTRAS_MENU = {{
    {.text = "&Geschwindigkeit", .id = ID_EXTRAS_SPEED, .submenu = SPEED_MENU},
    {"&Tastatur bedient das Tastenfeld", ID_EXTRAS_KEYBOARD_KEYPAD},
    {"&Eingebautes Terminal", ID_EXTRAS_BUILTIN_TERMINAL},
    {"Terminal &trennen", ID_EXTRAS_TERMINAL_DISCONNECT},
    {"&Assembler...", ID_EXTRAS_ASSEMBLER},
}};
// A span holds just a pointer and a length, so the item arrays must have static storage and be
// declared above. A new menu needs its own array, an entry here and a larger array size.
constexpr std::array<MenuResource, 7> MAIN_MENU = {{
    {"&Datei", FILE_MENU},
    {"&Bearbeiten", EDIT_MENU},
    {"&Ansicht", VIEW_MENU},
    {"&Hilfe", HELP_MENU},
    {"Control", CONTROL_MENU},
    {"Deb&ug", DEBUG_MENU},
    {"E&xtras", EXTRAS_MENU},
}};

// A command may have several entries, as ID_EDIT_COPY has Ctrl+C and Ctrl+Insert, but each
// combination stands here once. F6 and Shift+F6 have no menu item, so among these tables only this
// one makes their commands reachable.
constexpr std::array<AcceleratorResource, 25> ACCELERATORS = {{
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    {QKeyCombination(Qt::Key_F5), ID_DEBUG_PAUSE},
    {QKeyCombination(Qt::Key_F11), ID_DEBUG_STEP},
    {QKeyCombination(Qt::Key_F10), ID_DEBUG_STEP_OVER},
    {Qt::SHIFT | Qt::Key_F11, ID_DEBUG_STEP_OUT},
    {QKeyCombination(Qt::Key_F9), ID_DEBUG_BREAKPOINT},
    {Qt::CTRL | Qt::Key_L, ID_DEBUG_LOAD_PROGRAM},
    {Qt::CTRL | Qt::Key_R, ID_DEBUG_RELOAD_PROGRAM},
    {Qt::SHIFT | Qt::Key_F7, ID_DEBUG_SAVE_STATE},
    {Qt::SHIFT | Qt::Key_F8, ID_DEBUG_LOAD_STATE},
    {Qt::CTRL | Qt::Key_F11, ID_DEBUG_STEP_BACK},
    {Qt::CTRL | Qt::Key_F5, ID_DEBUG_BACK_TO_BREAKPOINT},
}};

// Separators take a place in the array but no picture: ID_EDIT_CUT is the fifth entry but the
// fourth button, and so shows the fourth picture. Inserting or moving a button shifts the pictures
// of those after it, so the bitmap must change along with this table.
constexpr std::array<int, 14> TOOLBAR = {
    ID_FILE_NEW,      ID_FILE_OPEN,  ID_FILE_SAVE,     ID_SEPARATOR,        ID_EDIT_CUT,
    ID_EDIT_COPY,     ID_EDIT_PASTE, ID_SEPARATOR,     ID_FILE_PRINT,       ID_APP_ABOUT,
    ID_CONTROL_POWER, ID_SEPARATOR,  ID_CONTROL_RESET, ID_CONTROL_TERMINAL,
};

constexpr std::array<int, 10> DEBUG_TOOLBAR = {
    ID_DEBUG_PAUSE,    ID_SEPARATOR, ID_DEBUG_STEP_BACK,  ID_DEBUG_STEP, ID_DEBUG_STEP_OVER,
    ID_DEBUG_STEP_OUT, ID_SEPARATOR, ID_DEBUG_BREAKPOINT, ID_SEPARATOR,  ID_CONTROL_RESET,
};

// ID_SEPARATOR means the prompt pane here, not a gap as in the toolbars. It has no row in
// STRING_TABLE, while the other four panes do.
constexpr std::array<int, 5> STATUS_PANES = {ID_SEPARATOR, ID_INDICATOR_CLOCK, ID_INDICATOR_CAPS,
                                             ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

struct StringResource
{
    // Must be unique in the table: LoadResourceString stops at the first match, so a second row
    // with the same number would never be found.
    int id;
    // Not null in any row, so a null result of LoadResourceString means an unknown number and
    // nothing else.
    const char* text;
};

// The program's own strings, then the prompts of the framework's standard commands and its indicators.
constexpr StringResource STRING_TABLE[] = {
    {IDP_OLE_INIT_FAILED, "OLE-Initialisierungsfehler. Stellen Sie sicher, dass die OLE-Bibliotheken in der "
                          "richtigen Version vorliegen."},
    {IDP_SOCKETS_INIT_FAILED, "Fehler beim Initialisieren der Windows-Sockets."},
    {ID_CONTROL_POWER, "Switch power line."},
    {ID_CONTROL_RESET, "Reset CPU."},
    {ID_CONTROL_TERMINAL, "Display / Undisplay Terminal"},
    {ID_DEBUG_PAUSE,
     "Hält den Prozessor vor dem nächsten Befehl an oder lässt ihn weiterlaufen.\nAnhalten/Fortsetzen"},
    {ID_DEBUG_STEP, "Führt genau einen Befehl aus.\nEinzelschritt"},
    {ID_DEBUG_STEP_OVER,
     "Führt einen Befehl aus; ein Unterprogramm läuft bis zu seinem Rücksprung.\nProzedurschritt"},
    {ID_DEBUG_STEP_OUT, "Lässt das Unterprogramm bis zu seinem Rücksprung laufen.\nBis Rücksprung"},
    {ID_DEBUG_BREAKPOINT, "Setzt oder löscht einen Haltepunkt an der gewählten Adresse im Debugger-Fenster "
                          "(sonst am PC).\nHaltepunkt ein/aus"},
    {ID_DEBUG_WINDOW, "Zeigt oder verbirgt das Debugger-Fenster.\nDebugger-Fenster"},
    {ID_DEBUG_STOP_ON_INVALID, "Hält nach einem ungültigen Befehl beim folgenden Befehl an."},
    {ID_DEBUG_TRACE, "Schreibt jeden ausgeführten Befehl als Zeile in eine Datei.\nTrace aufzeichnen"},
    {ID_DEBUG_LOAD_PROGRAM,
     "Lädt ein Programm (Intel-HEX oder Quelltext) in den RAM und startet es.\nProgramm "
     "laden"},
    {ID_DEBUG_RELOAD_PROGRAM, "Lädt das zuletzt geladene Programm noch einmal und startet es.\nProgramm neu "
                              "laden"},
    {ID_DEBUG_RELOAD_ON_CHANGE, "Lädt das Programm neu, sobald seine Datei gespeichert wurde."},
    {ID_DEBUG_LOAD_SYMBOLS, "Liest die Namen der Adressen aus einer Symboldatei für den Debugger und die "
                            "Trace-Datei.\nSymbole laden"},
    {ID_EXTRAS_ASSEMBLER, "Wählt den Assembler für Quelltexte und zeigt seinen Befehl.\nAssembler"},
    {ID_DEBUG_SAVE_STATE, "Speichert die ganze Maschine in einer Zustandsdatei; der Prozessor läuft weiter."
                          "\nZustand speichern"},
    {ID_DEBUG_LOAD_STATE, "Setzt die ganze Maschine auf den Zustand aus einer Zustandsdatei.\nZustand laden"},
    {ID_DEBUG_STEP_BACK,
     "Nimmt den letzten Befehl zurück (solange das Debugger-Fenster offen ist, merkt sich "
     "der Trainer die letzten Befehle).\nSchritt zurück"},
    {ID_DEBUG_BACK_TO_BREAKPOINT, "Geht Befehl um Befehl zurück bis zu einem Haltepunkt oder zum Anfang des "
                                  "Verlaufs.\nZurück bis Haltepunkt"},
    {ID_EXTRAS_SPEED_UNLIMITED, "Lässt den Prozessor so schnell laufen, wie der Rechner kann.\nUnbegrenzt"},
    {ID_EXTRAS_SPEED_1MHZ, "Lässt den Prozessor mit 1 MHz laufen.\n1 MHz"},
    {ID_EXTRAS_SPEED_2MHZ, "Lässt den Prozessor mit 2 MHz laufen.\n2 MHz"},
    {ID_EXTRAS_SPEED_4MHZ, "Lässt den Prozessor mit 4 MHz laufen.\n4 MHz"},
    {ID_EXTRAS_SPEED_OTHER, "Lässt den Prozessor mit einer Taktfrequenz von 0,1 bis 50 MHz laufen.\nAndere "
                            "Geschwindigkeit"},
    {ID_EXTRAS_KEYBOARD_KEYPAD, "Die Tasten der Tastatur bedienen das Tastenfeld des Trainers (siehe die "
                                "Tooltips der Tasten).\nTastatur bedient das Tastenfeld"},
    {ID_EXTRAS_BUILTIN_TERMINAL, "Zeigt über der Frontplatte ein Terminal an der seriellen Schnittstelle."
                                 "\nEingebautes Terminal"},
    {ID_EXTRAS_TERMINAL_DISCONNECT, "Beendet die Verbindung des TELNET-Clients.\nTerminal trennen"},
    {AFX_IDS_APP_TITLE, "VekTrainer"},
    {AFX_IDS_IDLEMESSAGE, "Bereit"},

    {ID_FILE_NEW, "Legt ein neues, leeres Dokument an.\nNeu"},
    {ID_FILE_OPEN, "Öffnet ein gespeichertes Dokument.\nÖffnen"},
    {ID_FILE_SAVE, "Speichert das Dokument.\nSpeichern"},
    {ID_FILE_SAVE_AS, "Speichert das Dokument unter einem anderen Namen.\nSpeichern unter"},
    {ID_FILE_PRINT_SETUP, "Wählt Drucker, Papier und Seitenränder.\nDruckeinrichtung"},
    {ID_FILE_PRINT, "Druckt die Frontplatte.\nDrucken"},
    {ID_FILE_PRINT_DIRECT, "Druckt die Frontplatte ohne Rückfrage auf dem Standarddrucker.\nDirekt drucken"},
    {ID_FILE_PRINT_PREVIEW, "Zeigt die Seite so, wie sie gedruckt wird.\nSeitenansicht"},
    {ID_FILE_MRU_FILE1, "Öffnet dieses Dokument."},
    {ID_FILE_MRU_FILE1 + 1, "Öffnet dieses Dokument."},
    {ID_FILE_MRU_FILE1 + 2, "Öffnet dieses Dokument."},
    {ID_FILE_MRU_FILE1 + 3, "Öffnet dieses Dokument."},
    {ID_EDIT_UNDO, "Nimmt die letzte Änderung zurück.\nRückgängig"},
    {ID_EDIT_CUT, "Entfernt die Markierung und legt sie in die Zwischenablage.\nAusschneiden"},
    {ID_EDIT_COPY, "Legt eine Kopie der Markierung in die Zwischenablage.\nKopieren"},
    {ID_EDIT_PASTE, "Fügt den Inhalt der Zwischenablage ein.\nEinfügen"},
    {ID_APP_ABOUT, "Zeigt Name, Version und Herkunft des Programms.\nInfo"},
    {ID_APP_EXIT, "Schaltet den Trainer aus und beendet das Programm.\nBeenden"},
    {ID_NEXT_PANE, "Wechselt zum nächsten Fensterausschnitt.\nNächster Ausschnitt"},
    {ID_PREV_PANE, "Wechselt zum vorigen Fensterausschnitt.\nVoriger Ausschnitt"},
    {ID_VIEW_TOOLBAR, "Zeigt oder verbirgt die Symbolleiste.\nSymbolleiste ein/aus"},
    {ID_VIEW_STATUS_BAR, "Zeigt oder verbirgt die Statusleiste.\nStatusleiste ein/aus"},
    {ID_INDICATOR_CLOCK, "00,00 MHz"}, // the widest the pane needs to be; it shows the measured clock
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
};

// Cuts a string at its first line feed and returns the half asked for. ID_EXTRAS_SPEED_1MHZ gives
// "Lässt den Prozessor mit 1 MHz laufen." as the prompt and "1 MHz" as the tooltip;
// ID_INDICATOR_CAPS has no line feed, so "CAP" is all prompt and its tooltip is empty.
std::string PromptPart(int id, bool tooltip)
{
    const char* text = LoadResourceString(id);
    // A std::string must not be built from a null pointer, so an unknown number leaves here with
    // an empty result.
    if (!text)
        return {};
    const std::string s(text);
    const std::size_t lineFeed = s.find('\n');
    // Without the test for npos, lineFeed + 1 would wrap to 0 and the whole prompt would come back
    // as the tooltip.
    if (tooltip)
        return lineFeed == std::string::npos ? std::string() : s.substr(lineFeed + 1);
    // Without a line feed the count is npos, which substr takes as the whole string.
    return s.substr(0, lineFeed);
}

} // namespace

// Seven fields separated by line feeds, in the order of DocString. GetDocString finds them by
// counting, so the empty second field (DocName) must keep its line feed. The extern declaration in
// the header gives this constant external linkage, which a const at namespace scope would
// otherwise lack.
const char* const DOCUMENT_TEMPLATE_STRING =
    "VekTrainer\n\nVekTrainer\nVekTrainer Files (*.vek)\n.vek\nVekTrainer.Document\nVekTrainer.Document";

// The span views a constant table, as do the spans inside it, so the result stays valid for the
// whole run and the caller owns nothing.
std::span<const MenuResource> MainMenu()
{
    return MAIN_MENU;
}

std::span<const AcceleratorResource> MainAccelerators()
{
    return ACCELERATORS;
}

std::span<const int> MainToolbar()
{
    return TOOLBAR;
}

std::span<const int> DebugToolbar()
{
    return DEBUG_TOOLBAR;
}

std::span<const int> StatusBarPanes()
{
    return STATUS_PANES;
}

// Searches row by row and returns a pointer to a literal, valid for the whole run. Each recent
// file needs its own row: the table covers ID_FILE_MRU_FILE1 to + 3, so a larger RECENT_FILE_COUNT
// needs more rows.
const char* LoadResourceString(int id)
{
    for (const StringResource& entry : STRING_TABLE)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}

std::string CommandPrompt(int id)
{
    return PromptPart(id, false);
}

std::string CommandTooltip(int id)
{
    return PromptPart(id, true);
}

// Skips as many line feeds as the field's index and returns the text up to the next one. For
// FilterExt, index 4, start moves through 11, 12, 23 and 48, and the four characters there are
// ".vek".
std::string GetDocString(DocString index)
{
    const std::string all(DOCUMENT_TEMPLATE_STRING);
    std::size_t start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i)
    {
        start = all.find('\n', start);
        // A string with too few fields gives an empty result instead of a start made from npos.
        if (start == std::string::npos)
            return {};
        // Steps past the line feed, or the next search would find the same one again.
        ++start;
    }
    // An empty field has its line feed at start, so the count is 0. The last field has none: npos
    // - start is then more than what is left, and substr stops at the end.
    return all.substr(start, all.find('\n', start) - start);
}

const char* DebugStopText(DebugStop reason)
{
    // There is no default case, so a compiler that checks enum switches can point out a DebugStop
    // value added without a text.
    switch (reason)
    {
    case DebugStop::None: return "";
    case DebugStop::Pause: return "Anhalten";
    case DebugStop::Step: return "Einzelschritt";
    case DebugStop::StepOver: return "Prozedurschritt";
    case DebugStop::StepOut: return "Bis Rücksprung";
    case DebugStop::Breakpoint: return "Haltepunkt";
    case DebugStop::InvalidOpcode: return "ungültiger Befehl";
    case DebugStop::StepBack: return "Schritt zurück";
    case DebugStop::HistoryStart: return "Anfang des Verlaufs";
    }
    return "";
}
