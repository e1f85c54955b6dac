/*
 * Translates the names of menu controls, toolbar buttons and drop-down items into commands, using
 * fixed tables and no changing state. MenuRoute and ButtonRoute return a Route that can be run
 * directly. DropDownRoute instead returns a menu control and index, which MenuRoute can then
 * resolve, so a drop-down item shares the mapping of its menu item. Names are compared whole and
 * with case, and an unknown one gives an empty result. Whether a command is available is not
 * decided here.
 */
#include "mainwin/main_window_routes.h"

#include <QHash>

namespace mainwin {
namespace {

// Builds a route that leaves the window open afterwards. The index is narrowed to 16 bits, so it
// has to lie between -32768 and 32767.
Route to(Command c, int index) { return Route{c, int16_t(index), false}; }

// Control arrays whose every index passes straight to one command.
const QHash<QString, Command>& arrayRoutes() {
    // Built on the first call and reused after that. Controls that need special treatment for some
    // indexes, such as FILE_F and KINOU_PUB_, are listed too, because MenuRoute handles their
    // exceptions before it looks here.
    static const QHash<QString, Command> routes = {
        {QStringLiteral("FILE_F"), Command::FileMenu},
        {QStringLiteral("EDIT_EDIT_title"), Command::EditMenu},
        {QStringLiteral("TR_PASS"), Command::MacroMenu},
        {QStringLiteral("TITLE_O_SS_1"), Command::MacroMenu},
        {QStringLiteral("EDIT_EDIT_folder"), Command::Folder},
        {QStringLiteral("FOR_F1"), Command::Folder},
        {QStringLiteral("KINOU_PUB_"), Command::ReceiveAuto},
        {QStringLiteral("KINOU_PUB_ENCODE"), Command::PublicKeyEncode},
        {QStringLiteral("KINOU_PUB_DECODE"), Command::SelfSelectionKey},
        {QStringLiteral("KINOU_PUB_MAKE"), Command::MakePubSecKey},
        {QStringLiteral("KINOU_PUB_SAVE"), Command::OutputPublicKey},
        {QStringLiteral("EXTENSION_1"), Command::KakuchoShow},
        {QStringLiteral("EXTENSION_ENCODE"), Command::SelectTitOfEncode},
        {QStringLiteral("EXTENSION_DECODE"), Command::SelectTitOfDecode},
        {QStringLiteral("EXBV9_1"), Command::ExtentionEncode},
        {QStringLiteral("KENSAKU_F"), Command::SerchTitle},
        {QStringLiteral("SET_SET_"), Command::SetForm},
        {QStringLiteral("SET_T_A"), Command::ToolbarGroup},
    };
    return routes;
}

// One toolbar button: its key and the command and index it stands for. The index is the one the
// command receives, without the adjustments MenuRoute makes.
struct ButtonEntry {
    const char* key;
    Command command;
    int index;
};

// In the order the keys are compared.
const ButtonEntry kButtons[] = {
    {"NEWLIB", Command::FileMenu, 0},
    {"OPENLIB", Command::FileMenu, 2},
    {"SAVE", Command::FileMenu, 3},
    {"RESAVE", Command::FileMenu, 4},
    {"TITSHOW", Command::EditMenu, 1},
    {"TITMAKE", Command::EditMenu, 3},
    {"TITEDIT", Command::EditMenu, 4},
    {"RUNMACRO", Command::MacroMenu, 1},
    {"FOLMAKE", Command::Folder, 1},
    {"AUTOCLIP", Command::ReceiveAuto, 1},
    {"AUTOFILE", Command::ReceiveAuto, 2},
    {"ENCODETEXT", Command::PublicKeyEncode, 1},
    {"ENCODEFILE", Command::PublicKeyEncode, 2},
    {"TITKYOYU", Command::PublicKeyEncode, 3},
    {"ENCODETEXT2", Command::SelectTitOfEncode, 1},
    {"ENCODEFILE2", Command::SelectTitOfEncode, 5},
    {"DECODETEXT2", Command::SelectTitOfDecode, 1},
    {"DECODEFILE2", Command::SelectTitOfDecode, 2},
    {"RUNMAIL", Command::RunningMailors, 0},
    {"TITFIND", Command::SerchTitle, 1},
    {"LIBSET", Command::SetForm, 1},
    {"TQSET", Command::SetForm, 2},
    {"STANDBY", Command::FileMenu, 10},
    {"EXIT", Command::Unload, 0},
};

// One drop-down item, described by the menu item it duplicates rather than by a command. PASSTRA,
// for instance, gives TR_PASS with 3, which MenuRoute turns into MacroMenu with 3.
struct DropEntry {
    const char* key;
    const char* control;
    int index;
};

// The control names here must match those MenuRoute knows, letter for letter; a misspelt one would
// still be found by DropDownRoute but lead to an empty route.
const DropEntry kDrops[] = {
    {"RUNTHEMACRO", "TR_PASS", 1},
    {"PASSTRA", "TR_PASS", 3},
    {"PASSTRAID", "TR_PASS", 4},
    {"PASSVIEW", "TR_PASS", 5},
    {"PASSCOPY", "TR_PASS", 6},
    {"CLIPAUTO", "KINOU_PUB_", 1},
    {"CLIPMANU", "KINOU_PUB_DECODE", 1},
    {"FILEAUTO", "KINOU_PUB_", 2},
    {"FILEMANU", "KINOU_PUB_DECODE", 2},
    {"EDITFORENCODE", "EXTENSION_ENCODE", 1},
    {"ENCODEFORCLIP", "EXTENSION_ENCODE", 2},
    {"EDITFORENCODEFILE", "EXTENSION_ENCODE", 3},
    {"TITFIND1", "KENSAKU_F", 1},
    {"TITFIND2", "KENSAKU_F", 2},
};

}  // namespace

// The exceptions are tested first, then the index, then the table. The order matters: a control
// handled above the index test may pass any index, and an exception placed below the table lookup
// would never be reached for a control the table lists.
Route MenuRoute(const QString& control, int index) {
    // Items that pass something else than their own index, or nothing.
    if (control == QLatin1String("FILE_FILE_")) return to(Command::ImportOldLibrary, 0);
    // Item 13 is the one route that asks for the window to be closed after its command. It must be
    // caught before the table, whose routes are built by to() with that flag off.
    if (control == QLatin1String("FILE_F") && index == 13)
        return Route{Command::FileMenu, 13, true};
    // The receive command acts on 1 and 2 only; the parents of the
    // public-key submenus start nothing when they open.
    if (control == QLatin1String("KINOU_PUB_") && index != 1 && index != 2) return {};
    // The pop-up's transfer item only opens its submenu; the other pop-up
    // items run the edit menu's items of the same index.
    if (control == QLatin1String("TITLE_O_SS"))
        return index == 7 ? Route{} : to(Command::EditMenu, index);
    // Three menus share one command and are told apart by number: EXBV9_1 keeps its own index
    // through the table, EXBV9_2 is shifted by ten, so its item 2 becomes 12, and EXBV9_5 is fixed
    // at 20.
    if (control == QLatin1String("EXBV9_2")) return to(Command::ExtentionEncode, index + 10);
    if (control == QLatin1String("EXBV9_5")) return to(Command::ExtentionEncode, 20);
    if (control == QLatin1String("EXTENSION_6")) return to(Command::RunningMailors, 0);
    if (control == QLatin1String("EXTENSION_8")) return to(Command::PaperBackup, 0);
    if (control == QLatin1String("EXTENSION_LIMIT_1")) return to(Command::KeyRecover, 0);
    if (control == QLatin1String("SET_T_W")) return to(Command::WordWrap, 0);
    // The help items have separate commands, so the item number picks the command instead of being
    // passed on. Other numbers, such as 2, start nothing.
    if (control == QLatin1String("HELP_1")) {
        switch (index) {
        case 1: return to(Command::Help, 0);
        case 3: return to(Command::Version, 0);
        case 4: return to(Command::MakerPage, 1);
        default: return {};
        }
    }
    // Item numbers in these arrays start at 1. FILE_F is exempt because 0 is a real file command
    // there, the one the NEWLIB button also runs.
    if (index < 1 && control != QLatin1String("FILE_F")) return {};
    // A control that is not in the table gives an empty route. The index has no upper check here:
    // TR_PASS with 2 still yields a route, and it is up to the router to refuse it.
    const auto it = arrayRoutes().constFind(control);
    if (it == arrayRoutes().constEnd()) return {};
    return to(*it, index);
}

// Walks the table from the top and returns the first match; an unknown key gives an empty route.
// ENCODEFILE2, for example, becomes SelectTitOfEncode with 5.
Route ButtonRoute(const QString& key) {
    for (const ButtonEntry& b : kButtons)
        if (key == QLatin1String(b.key)) return to(b.command, b.index);
    return {};
}

// Returns true and fills both outputs when the key is known. On false, control and index keep
// whatever the caller had in them, so the result must be checked before they are used.
bool DropDownRoute(const QString& key, QString& control, int& index) {
    for (const DropEntry& d : kDrops) {
        if (key != QLatin1String(d.key)) continue;
        control = QString::fromLatin1(d.control);
        index = d.index;
        return true;
    }
    return false;
}

// Several names differ from the enumerator because they are those of the function that is run:
// FileMenu gives "FileMenuIV" and PublicKeyEncode gives "EncodeIV". Code that compares these texts
// must use that spelling.
QString CommandName(Command command) {
    switch (command) {
    case Command::None: return QStringLiteral("None");
    case Command::FileMenu: return QStringLiteral("FileMenuIV");
    case Command::ImportOldLibrary: return QStringLiteral("ImportOldLibrary");
    case Command::EditMenu: return QStringLiteral("EditMenuIV");
    case Command::MacroMenu: return QStringLiteral("MacroMenuIV");
    case Command::Folder: return QStringLiteral("FolderIV");
    case Command::ReceiveAuto: return QStringLiteral("ReceiveAUTO");
    case Command::PublicKeyEncode: return QStringLiteral("EncodeIV");
    case Command::SelfSelectionKey: return QStringLiteral("SelfSelectionKey");
    case Command::MakePubSecKey: return QStringLiteral("MakePubSecKey");
    case Command::OutputPublicKey: return QStringLiteral("OutputPublicKey");
    case Command::KakuchoShow: return QStringLiteral("KakuchoShowIV");
    case Command::SelectTitOfEncode: return QStringLiteral("SelectTitOfEncode");
    case Command::SelectTitOfDecode: return QStringLiteral("SelectTitOfDecode");
    case Command::RunningMailors: return QStringLiteral("RunningMailors");
    case Command::PaperBackup: return QStringLiteral("PaperBackup");
    case Command::KeyRecover: return QStringLiteral("KeyRecover");
    case Command::ExtentionEncode: return QStringLiteral("ExtentionEncode");
    case Command::SerchTitle: return QStringLiteral("SerchTitle");
    case Command::SetForm: return QStringLiteral("SetFormIV");
    case Command::Help: return QStringLiteral("Help");
    case Command::Version: return QStringLiteral("Version");
    case Command::MakerPage: return QStringLiteral("MakerPage");
    case Command::ToolbarGroup: return QStringLiteral("ToolbarGroup");
    case Command::WordWrap: return QStringLiteral("WordWrap");
    case Command::Unload: return QStringLiteral("Unload");
    }
    // A value outside the cases above gives a null string.
    return QString();
}

}  // namespace mainwin
