/*
 * Holds the program's fixed texts, default keys, menus and toolbar layout in tables that are built
 * at first use and then stay unchanged. Ids tie them together: menus, keys and the toolbar store
 * command ids, and Find() leads from such an id to the command's menu text, prompt and image.
 * String() serves a second table of texts with ids of their own. The text functions cut the stored
 * literals into the part asked for, and an unknown id gives an empty text.
 */
#include "CommandTable.h"

#include <QHash>

#include "LedraVersion.h"

namespace {

// Texts that both the string table and a command or menu use.
constexpr char kStandardText[] = "Standard";
constexpr char kCustomizeText[] = "Customize...";
constexpr char kEditMenuName[] = "Edit";
constexpr char kExplorerMenuName[] = "Explorer";
constexpr char kListMenuName[] = "List";

using C = CCommandTable;
using Item = CCommandTable::MenuItem;

// Leaves the text null: a command's wording is kept once, in Commands(), however many menus list
// it, as ID_EDIT_COPY is in the Edit menu and two context menus.
Item Cmd(int id) {
  return {Item::kCommand, id, nullptr, {}};
}
Item Separator() {
  return {Item::kSeparator, 0, nullptr, {}};
}
// Keeps the pointer, not a copy, so the text must outlive the menu, as literals do. Items may be
// pop-ups themselves, as Columns is inside View.
Item Popup(const char* text, std::vector<Item> items) {
  return {Item::kPopup, 0, text, std::move(items)};
}

// Splits the command string at the newline: for ID_FILE_OPEN, part 0 is "Open an existing
// document" and part 1 is "Open". A missing part gives an empty text, as part 1 does for
// ID_FILE_MRU_FILE1, whose string has no newline.
QString StringPart(int id, int part) {
  const C::Command* command = C::Find(id);
  if (!command) return {};
  return QString::fromLatin1(command->string).section(QLatin1Char('\n'), part, part);
}

}  // namespace

// Ids must be unique, since Find() stops at the first match. The key text after the tab is wording
// only; the default key itself stands in Accelerators(), so a changed key has to be changed in
// both. The table never changes after the first call, so the addresses Find() returns stay good.
const std::vector<CCommandTable::Command>& CCommandTable::Commands() {
  static const std::vector<Command> commands = {
      {ID_FILE_NEW, "&New\tCtrl+N", "", -1},
      {ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing document\nOpen", 0},
      {ID_FILE_RELOAD, "Re&load\tF5", "Open the current file again from the disk\nReload", -1},
      {ID_FILE_EXPORT, "&Export...",
       "Write the shown records or the totals to a file for other programs\nExport", -1},
      {ID_FILE_AUDIT_REPORT, "&Audit Report...",
       "Write the audit report of the open log as a PDF to hand in\nAudit Report", -1},
      {ID_FILE_SAVE, "&Save\tCtrl+S", "", -1},
      {ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document\nPrint", 4},
      {ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages\nPrint Preview", -1},
      {ID_FILE_PRINT_SETUP, "P&rint Setup...",
       "Change the printer and printing options\nPrint Setup", -1},
      {ID_FILE_MRU_FILE1, "Recent File", "Open this document", -1},
      {ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents\nExit", -1},
      {ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action\nUndo", -1},
      {ID_EDIT_CUT, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut", 1},
      {ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy", 2},
      {ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste", 3},
      {ID_EDIT_CLEAR, "&Remove", "Erase the selection\nErase", -1},
      {ID_EXPLORER_OPEN, "&Open", "", -1},
      {ID_EXPLORER_OPEN_WITH, "Open &With....", "", -1},
      {ID_EXPLORER_COMPILE, "&Compile", "", -1},
      {ID_EXPLORER_PROPERTIES, "&Properties...", "", -1},
      {ID_VIEW_TOOLBAR, "<placeholder>", "", -1},
      {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle Status Bar", -1},
      {ID_VIEW_PROBLEMS, "&Problems",
       "Show or hide the list of missing, repeated and skipped lines and implausible "
       "records\nProblems",
       -1},
      {ID_VIEW_CUSTOMIZE, kCustomizeText, "", -1},
      {ID_VIEW_TOTALS, "T&otals\tCtrl+T",
       "Show or hide the totals per shift, employee, day, station, service or month\nTotals", -1},
      {ID_VIEW_TIMELINE, "Ti&meline\tCtrl+L",
       "Show or hide the sessions, money, shifts and findings of the shown records over "
       "time\nTimeline",
       -1},
      {ID_VIEW_FOLLOW_LOG, "Follo&w Log",
       "Show lines appended to the open file as they are written\nFollow Log", -1},
      {ID_APP_ABOUT, "&About Ledra...",
       "Display program information, version number and copyright\nAbout", 5},
      {ID_NEXT_PANE, "Next Pane\tF6", "", -1},
      {ID_VIEW_NEXT_PROBLEM, "&Next Problem\tF8",
       "Select the next row whose line is not good or that carries evidence\nNext Problem", -1},
      {ID_VIEW_PREV_PROBLEM, "Pre&vious Problem\tShift+F8",
       "Select the previous row whose line is not good or that carries evidence\nPrevious "
       "Problem",
       -1},
      {ID_EDIT_GOTO, "&Go To...\tCtrl+G",
       "Select the row of a record Index or a line number\nGo To", -1},
      {ID_EDIT_FIND, "&Find...\tCtrl+F", "Find text in the shown rows\nFind", -1},
      {ID_EDIT_FIND_NEXT, "Find &Next\tF3", "Select the next row that matches\nFind Next", -1},
      {ID_EDIT_FIND_PREVIOUS, "Find Pre&vious\tShift+F3",
       "Select the previous row that matches\nFind Previous", -1},
      {ID_VIEW_FILTER, "&Filter...\tCtrl+Shift+F",
       "Show only the records of a line status, a text or a start date range\nFilter", -1},
      {ID_VIEW_CLEAR_FILTER, "C&lear Filter", "Show all records\nClear Filter", -1},
      {ID_VIEW_ALL_LINES, "&All Lines",
       "Show the lines that are no records (title, skipped and blank lines) in their places "
       "among the records in file order\nAll Lines",
       -1},
      {ID_PREV_PANE, "Previous Pane\tShift+F6", "", -1},
      {ID_VIEW_INSPECT_LINE, "&Inspect Line\tCtrl+I",
       "Show the line of the selected record as read, its checks and its fields\nInspect Line", -1},
      {ID_EDIT_COPY_ROW, "Copy &Row",
       "Copy the texts of the selected row's shown columns, tab-separated\nCopy Row", -1},
      {ID_EDIT_COPY_ROW_TITLES, "Copy Row with &Titles",
       "Copy the shown column titles and the selected row's texts\nCopy Row with Titles", -1},
      {ID_EDIT_COPY_CELL, "Copy C&ell", "Copy the text of one cell of the selected row\nCopy Cell",
       -1},
      {ID_EDIT_COPY_RAW_LINE, "Copy Ra&w Line",
       "Copy the line that the selected record was read from\nCopy Raw Line", -1},
      {ID_VIEW_SHOW_ONLY_VALUE, "Show &Only Rows With This Value",
       "Show only the rows with this text in this column\nShow Only This Value", -1},
      {ID_VIEW_EXCLUDE_VALUE, "E&xclude Rows With This Value",
       "Hide the rows with this text in this column\nExclude This Value", -1},
      {ID_VIEW_SORT_ASCENDING, "Sort &Ascending",
       "Show the rows in ascending order of this column\nSort Ascending", -1},
      {ID_VIEW_SORT_DESCENDING, "Sort &Descending",
       "Show the rows in descending order of this column\nSort Descending", -1},
      {ID_VIEW_FILE_ORDER, "&File Order", "Show the rows in the order of the file\nFile Order", -1},
      {ID_VIEW_SORT_BY, "Sort &By...", "Choose a column and an order to show the rows in\nSort By",
       -1},
      {ID_VIEW_RESET_COLUMNS, "&Reset Columns",
       "Show every column at its first width\nReset Columns", -1},
      {ID_FILE_VERIFY_SEAL, "Verify With &Seal...",
       "Show the lines of the open log that changed since a seal of it was made\nVerify With Seal",
       -1},
      {ID_FILE_COMPARE_WITH, "&Compare With...",
       "Show the lines of the open log that differ from an older copy of it\nCompare With", -1},
      {ID_FILE_ADD_TRUSTED_KEY, "Add &Trusted Key...",
       "Trust the seals signed with an auditor's public key (a .pub file of ledra-cli key "
       "new)\nAdd Trusted Key",
       -1},
      {ID_EDIT_FORGET_LOG, "Forget This &Log",
       "Remove what was kept of the open log to tell later what changed in it\nForget This Log",
       -1},
      {ID_VIEW_REMEMBER_LOGS, "&Remember Logs Seen",
       "Keep the lines of every log opened, to show at the next open what changed since\n"
       "Remember Logs Seen",
       -1},
  };
  return commands;
}

// Returns null for an id that is not in the table, so callers must test the result. The id 57620,
// a later recent file, is looked up as 57616.
const CCommandTable::Command* CCommandTable::Find(int id) {
  // Every recent-file entry shares the first one's texts.
  if (id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) id = ID_FILE_MRU_FILE1;
  for (const Command& command : Commands())
    if (command.id == id) return &command;
  return nullptr;
}

// Gives the text as stored, with "&" and the key text still in it; DisplayName() takes these off.
// The bytes are read as Latin-1, so the literals have to stay within that set.
QString CCommandTable::MenuText(int id) {
  const Command* command = Find(id);
  return command ? QString::fromLatin1(command->menuText) : QString();
}

QString CCommandTable::Prompt(int id) {
  return StringPart(id, 0);
}

// Empty when the command's string is empty or has no newline, which sends DisplayName() to the
// menu text.
QString CCommandTable::ShortName(int id) {
  return StringPart(id, 1);
}

// For ID_FILE_NEW the string is empty, so "&New\tCtrl+N" is cut at the tab to "&New" and
// StripMnemonic() leaves "New". An ellipsis stays: ID_VIEW_CUSTOMIZE gives "Customize...".
QString CCommandTable::DisplayName(int id) {
  const QString shortName = ShortName(id);
  if (!shortName.isEmpty()) return shortName;
  return StripMnemonic(MenuText(id).section(QLatin1Char('\t'), 0, 0));
}

// The value is cut first and escaped last, so the limit counts the value's own characters and the
// cut cannot split a doubled "&". The value "A&B" in the column "Name" gives "Show &Only Name =
// A&&B", which a menu shows with a single "&". The column text is escaped but not cut.
QString CCommandTable::ValueCommandText(int id, const QString& column, const QString& value) {
  // Long values would widen the menu past the screen.
  constexpr int kMenuValueChars = 32;
  const auto shown = [](QString text) {
    // A tab would start the key text; "&" would mark an access key.
    text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
  };
  QString cut = value;
  // The ellipsis takes one of the 32 places: a value of 40 characters becomes its first 31 and the
  // ellipsis, while one of exactly 32 stays whole.
  if (cut.size() > kMenuValueChars) cut = cut.left(kMenuValueChars - 1) + QChar(0x2026);
  // Without this, the menu text for an empty cell would end at the equals sign.
  if (cut.isEmpty()) cut = QStringLiteral("(empty)");
  const int format = id == ID_VIEW_EXCLUDE_VALUE ? IDS_EXCLUDE_VALUE : IDS_SHOW_ONLY_VALUE;
  // One arg() call fills %1 and %2 in a single pass. With two calls, a "%2" inside the column text
  // would be taken for the value's place.
  return String(format).arg(shown(column), shown(cut));
}

// The order matters: "&&" is parked as a control character, single marks are removed, then the
// parked ones return as "&". "Save && E&xit" gives "Save & Exit"; without the parking, the removal
// would take the doubled marks too.
QString CCommandTable::StripMnemonic(QString text) {
  text.replace(QLatin1String("&&"), QLatin1String("\x01"));
  text.remove(QLatin1Char('&'));
  return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Each key sequence stands here once, since one shared by two commands would be ambiguous. New and
// Save have keys here although the main menu does not list them.
const std::vector<CCommandTable::Accelerator>& CCommandTable::Accelerators() {
  static const std::vector<Accelerator> accelerators = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
      {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
      {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
      {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
      {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
      {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
      {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
      {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
      {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
      {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
      {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
      {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
      {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
      {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
      {QKeySequence(Qt::Key_F8), ID_VIEW_NEXT_PROBLEM},
      {QKeySequence(Qt::SHIFT | Qt::Key_F8), ID_VIEW_PREV_PROBLEM},
      {QKeySequence(Qt::CTRL | Qt::Key_G), ID_EDIT_GOTO},
      {QKeySequence(Qt::CTRL | Qt::Key_F), ID_EDIT_FIND},
      {QKeySequence(Qt::Key_F3), ID_EDIT_FIND_NEXT},
      {QKeySequence(Qt::SHIFT | Qt::Key_F3), ID_EDIT_FIND_PREVIOUS},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), ID_VIEW_FILTER},
      {QKeySequence(Qt::CTRL | Qt::Key_I), ID_VIEW_INSPECT_LINE},
      {QKeySequence(Qt::CTRL | Qt::Key_T), ID_VIEW_TOTALS},
      {QKeySequence(Qt::CTRL | Qt::Key_L), ID_VIEW_TIMELINE},
      {QKeySequence(Qt::Key_F5), ID_FILE_RELOAD},
  };
  return accelerators;
}

// Keeps the table's order, so Undo gives Ctrl+Z, the key its menu text names, before
// Alt+Backspace. A command without a key gives an empty list.
QList<QKeySequence> CCommandTable::DefaultKeys(int id) {
  QList<QKeySequence> keys;
  for (const Accelerator& accelerator : Accelerators())
    if (accelerator.id == id) keys.append(accelerator.keys);
  return keys;
}

// Pop-up titles carry their own mnemonics, but command texts come from Commands(), so a command
// added here needs an entry there or its MenuText() is empty. Recent files are represented by the
// single entry ID_FILE_MRU_FILE1.
const std::vector<CCommandTable::MenuItem>& CCommandTable::MainMenu() {
  static const std::vector<MenuItem> menu = {
      Popup("&File", {Cmd(ID_FILE_OPEN), Cmd(ID_FILE_RELOAD), Cmd(ID_FILE_EXPORT),
                      Cmd(ID_FILE_AUDIT_REPORT), Separator(), Cmd(ID_FILE_VERIFY_SEAL),
                      Cmd(ID_FILE_COMPARE_WITH), Cmd(ID_FILE_ADD_TRUSTED_KEY), Separator(),
                      Cmd(ID_FILE_PRINT), Cmd(ID_FILE_PRINT_PREVIEW), Cmd(ID_FILE_PRINT_SETUP),
                      Separator(), Cmd(ID_FILE_MRU_FILE1), Separator(), Cmd(ID_APP_EXIT)}),
      Popup("&Edit",
            {Cmd(ID_EDIT_UNDO), Separator(), Cmd(ID_EDIT_CUT), Cmd(ID_EDIT_COPY),
             Cmd(ID_EDIT_PASTE), Separator(), Cmd(ID_EDIT_FIND), Cmd(ID_EDIT_FIND_NEXT),
             Cmd(ID_EDIT_FIND_PREVIOUS), Cmd(ID_EDIT_GOTO), Separator(), Cmd(ID_EDIT_FORGET_LOG)}),
      Popup("&View", {Popup("&Toolbars and Docking Windows", {Cmd(ID_VIEW_TOOLBAR)}),
                      Cmd(ID_VIEW_STATUS_BAR), Cmd(ID_VIEW_PROBLEMS), Cmd(ID_VIEW_TOTALS),
                      Cmd(ID_VIEW_TIMELINE), Cmd(ID_VIEW_FOLLOW_LOG), Cmd(ID_VIEW_REMEMBER_LOGS),
                      Separator(), Cmd(ID_VIEW_FILTER), Cmd(ID_VIEW_CLEAR_FILTER),
                      Cmd(ID_VIEW_ALL_LINES), Separator(), Cmd(ID_VIEW_NEXT_PROBLEM),
                      Cmd(ID_VIEW_PREV_PROBLEM), Separator(), Cmd(ID_VIEW_INSPECT_LINE),
                      Popup("&Columns", {Cmd(ID_VIEW_SORT_ASCENDING), Cmd(ID_VIEW_SORT_DESCENDING),
                                         Cmd(ID_VIEW_FILE_ORDER), Cmd(ID_VIEW_SORT_BY), Separator(),
                                         Cmd(ID_VIEW_RESET_COLUMNS)})}),
      Popup("&Help", {Cmd(ID_APP_ABOUT)}),
  };
  return menu;
}

const CCommandTable::MenuItem& CCommandTable::EditContextMenu() {
  static const MenuItem menu =
      Popup(kEditMenuName, {Cmd(ID_EDIT_CUT), Cmd(ID_EDIT_COPY), Cmd(ID_EDIT_PASTE)});
  return menu;
}

// Open is ID_EXPLORER_OPEN here, a command apart from ID_FILE_OPEN, while Cut and Copy are the
// same ids as in the Edit menu.
const CCommandTable::MenuItem& CCommandTable::ExplorerContextMenu() {
  static const MenuItem menu =
      Popup(kExplorerMenuName,
            {Cmd(ID_EXPLORER_OPEN), Cmd(ID_EXPLORER_OPEN_WITH), Separator(),
             Cmd(ID_EXPLORER_COMPILE), Separator(), Cmd(ID_EDIT_CUT), Cmd(ID_EDIT_COPY),
             Cmd(ID_EDIT_CLEAR), Separator(), Cmd(ID_EXPLORER_PROPERTIES)});
  return menu;
}

// The last two commands have a general wording in Commands(); ValueCommandText() makes the one
// that names the column and value. The four copy commands have no default key and stand in no
// other menu of this table.
const CCommandTable::MenuItem& CCommandTable::ListContextMenu() {
  static const MenuItem menu = Popup(
      kListMenuName, {Cmd(ID_EDIT_COPY_ROW), Cmd(ID_EDIT_COPY_ROW_TITLES), Cmd(ID_EDIT_COPY_CELL),
                      Cmd(ID_EDIT_COPY_RAW_LINE), Separator(), Cmd(ID_VIEW_INSPECT_LINE),
                      Separator(), Cmd(ID_VIEW_SHOW_ONLY_VALUE), Cmd(ID_VIEW_EXCLUDE_VALUE)});
  return menu;
}

// The six commands have the image indexes 0 to 5 in Commands(), from left to right. A command with
// index -1 has no image in the strip to show on a button.
const QList<int>& CCommandTable::DefaultToolBarButtons() {
  static const QList<int> buttons = {ID_FILE_OPEN,  0, ID_EDIT_CUT,   ID_EDIT_COPY,
                                     ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT};
  return buttons;
}

// Knows only its own ids: ID_FILE_OPEN gives an empty text here, as its texts come from MenuText()
// and Prompt(). The two value formats must keep %1 for the column and %2 for the value, the order
// in which ValueCommandText() fills them.
QString CCommandTable::String(int id) {
  static const QHash<int, const char*> strings = {
      {IDP_OLE_INIT_FAILED,
       "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
      {IDS_TOOLBAR_STANDARD, kStandardText},
      {IDS_TOOLBAR_CUSTOMIZE, kCustomizeText},
      {IDR_MAINFRAME, "Ledra " LEDRA_VERSION_SHORT "\n\nLedra\n\n\nLedra.Document\nLedra.Document"},
      {IDS_EXPLORER, kExplorerMenuName},
      {IDS_EDIT_MENU, kEditMenuName},
      {IDS_SHOW_ONLY_VALUE, "Show &Only %1 = %2"},
      {IDS_EXCLUDE_VALUE, "E&xclude %1 = %2"},
      {IDS_LIST_MENU, kListMenuName},
      {IDS_INSPECTOR, "Line Inspector"},
      {AFX_IDS_APP_TITLE, "Ledra " LEDRA_VERSION_SHORT},
      {AFX_IDS_IDLEMESSAGE, "Ready"},
      {ID_INDICATOR_CAPS, "CAP"},
      {ID_INDICATOR_NUM, "NUM"},
      {ID_INDICATOR_SCRL, "SCRL"},
      {AFX_IDS_SCSIZE, "Change the window size"},
      {AFX_IDS_SCMOVE, "Change the window position"},
      {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
      {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
      {AFX_IDS_SCCLOSE, "Close the active window and prompts to save the documents"},
      {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
  };
  return QString::fromLatin1(strings.value(id, ""));
}

// This text and the two after it have no id, so String() cannot give them.
QString CCommandTable::AddOrRemoveButtonsText() {
  return QStringLiteral("Add or Remove Buttons");
}

QString CCommandTable::ResetToolBarText() {
  return QStringLiteral("Reset Toolbar");
}

QString CCommandTable::EncodingMenuText() {
  return QStringLiteral("&Encoding");
}
