#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <vector>

// The program's one table of commands and texts. Menus, the toolbar, the keys, the tooltips,
// the status bar prompts and the Customize dialog all read their texts from here.
class CCommandTable {
 public:
  enum CommandId : int {
    ID_EXPLORER_PROPERTIES = 135,
    ID_EXPLORER_OPEN = 136,
    ID_EXPLORER_OPEN_WITH = 137,
    ID_EXPLORER_COMPILE = 138,
    ID_VIEW_CUSTOMIZE = 126,
    // Moving about the list and narrowing it.
    ID_VIEW_NEXT_PROBLEM = 32840,
    ID_VIEW_PREV_PROBLEM = 32841,
    ID_EDIT_GOTO = 32842,
    ID_EDIT_FIND = 32843,
    ID_EDIT_FIND_NEXT = 32844,
    ID_EDIT_FIND_PREVIOUS = 32845,
    ID_VIEW_FILTER = 32846,
    ID_VIEW_CLEAR_FILTER = 32847,
    ID_VIEW_ALL_LINES = 32848,
    // Totals and export.
    ID_VIEW_TOTALS = 32880,
    ID_FILE_EXPORT = 32881,
    ID_FILE_AUDIT_REPORT = 32882,
    ID_VIEW_TIMELINE = 32883,
    // Reloading and following the open log.
    ID_FILE_RELOAD = 32920,
    ID_VIEW_FOLLOW_LOG = 32921,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    // The integrity findings: 32820 to 32839.
    ID_VIEW_PROBLEMS = 32820,
    // The log list: inspector, copy, value filters and columns.
    ID_VIEW_INSPECT_LINE = 32860,
    ID_EDIT_COPY_ROW = 32861,
    ID_EDIT_COPY_ROW_TITLES = 32862,
    ID_EDIT_COPY_CELL = 32863,
    ID_EDIT_COPY_RAW_LINE = 32864,
    ID_VIEW_SHOW_ONLY_VALUE = 32865,
    ID_VIEW_EXCLUDE_VALUE = 32866,
    ID_VIEW_SORT_ASCENDING = 32867,
    ID_VIEW_SORT_DESCENDING = 32868,
    ID_VIEW_FILE_ORDER = 32869,
    ID_VIEW_RESET_COLUMNS = 32870,
    ID_VIEW_SORT_BY = 32940,
    // Evidence over time: a seal, another copy, the logs seen before.
    ID_FILE_VERIFY_SEAL = 32960,
    ID_FILE_COMPARE_WITH = 32961,
    ID_EDIT_FORGET_LOG = 32962,
    ID_VIEW_REMEMBER_LOGS = 32963,
    ID_FILE_ADD_TRUSTED_KEY = 32964,
  };

  enum StringId : int {
    IDP_OLE_INIT_FAILED = 100,
    IDS_TOOLBAR_STANDARD = 124,
    IDS_TOOLBAR_CUSTOMIZE = 125,
    IDR_MAINFRAME = 128,
    IDS_EXPLORER = 305,
    IDS_EDIT_MENU = 306,
    AFX_IDS_APP_TITLE = 57344,
    AFX_IDS_IDLEMESSAGE = 57345,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
    AFX_IDS_SCSIZE = 61184,
    AFX_IDS_SCMOVE = 61185,
    AFX_IDS_SCMINIMIZE = 61186,
    AFX_IDS_SCMAXIMIZE = 61187,
    AFX_IDS_SCCLOSE = 61190,
    AFX_IDS_SCRESTORE = 61202,
    IDS_SHOW_ONLY_VALUE = 32876,
    IDS_EXCLUDE_VALUE = 32877,
    IDS_LIST_MENU = 32878,
    IDS_INSPECTOR = 32879,
  };

  struct Command {
    int id;
    const char* menuText;  // "&Open...\tCtrl+O": mnemonic, then "\t" and the key text
    const char* string;    // "prompt\nshort name", empty when the program shows none
    int imageIndex;        // image in the toolbar strip, -1 for none
  };

  struct Accelerator {
    QKeySequence keys;
    int id;
  };

  struct MenuItem {
    enum Kind { kCommand, kSeparator, kPopup };
    Kind kind;
    int id;            // kCommand only
    const char* text;  // kPopup only; a command's text comes from its Command
    std::vector<MenuItem> items;
  };

  static const std::vector<Command>& Commands();
  static const Command* Find(int id);
  static QString MenuText(int id);
  static QString Prompt(int id);     // the command string before "\n"
  static QString ShortName(int id);  // the command string after "\n"
  /// The short name, or for a command without one its menu text without "&" and key text.
  static QString DisplayName(int id);
  /// The menu text of Show Only (Exclude) This Value for a cell: "Show &Only Service = Games (2)",
  /// the value cut when long and its "&" kept as it is.
  static QString ValueCommandText(int id, const QString& column, const QString& value);
  /// `text` as shown: "&&" becomes "&", a single "&" goes.
  static QString StripMnemonic(QString text);

  /// The accelerator table in its order; a command may have several keys.
  static const std::vector<Accelerator>& Accelerators();
  static QList<QKeySequence> DefaultKeys(int id);

  /// Menu 128 as a list of pop-ups, and the context menus "Edit" (119) and "Explorer" (174).
  static const std::vector<MenuItem>& MainMenu();
  static const MenuItem& EditContextMenu();
  static const MenuItem& ExplorerContextMenu();
  /// The log list's row menu "List"; the View menu's "&Columns" doubles as the header's menu.
  static const MenuItem& ListContextMenu();

  /// Toolbar 128: command ids left to right, 0 for a separator.
  static const QList<int>& DefaultToolBarButtons();
  static constexpr int kToolBarImageSize = 16;

  /// The string table; an empty text for an id it does not hold.
  static QString String(int id);

  // Texts of the toolbar's customise button menu.
  static QString AddOrRemoveButtonsText();
  static QString ResetToolBarText();
  static QString EncodingMenuText();
};
