/*
 * Works out the main window's command availability in two steps. ReadCommandConditions reduces the
 * lists, the tree and the selected title to a few flags and a style, and CommandStates turns those
 * into an ordered list of targets without touching the window. Whoever applies the list must keep
 * its order, because some targets appear twice with different values.
 */
#include "mainwin/command_states.h"

#include "mainwin/main_window_state.h"
#include "mainwin/main_window_commands.h"
#include "platform/numbered_error.h"
#include "platform/window_adapter.h"

namespace mainwin {

CommandConditions ReadCommandConditions(Form2State& form, bool clipboardText) {
    CommandConditions c;
    const library::TitleModel& t = form.titles;
    c.A = t.visible.count() >= 1;
    c.B = t.tree.count() >= 2;
    // Having no selected node raises an error; catching it here lets the remaining conditions
    // still be read.
    try {
        c.C = t.tree.selectedKey() != library::RootKey;
    } catch (const platform::vb::Error&) {
        c.C = false;  // no node selected
    }
    // Counts the whole library, not the shown list: with an empty folder selected, A is false
    // while D can still be true.
    c.D = t.master.count() >= 1;
    c.clipboardText = clipboardText;
    c.style = TQ5Form2BV(form).GetTitleStyle();
    return c;
}

QVector<CommandTarget> CommandStates(const CommandConditions& c) {
    QVector<CommandTarget> out;
    auto item = [&out](const QString& control, int index, bool on) {
        out.append({CommandTarget::Item, control, index, on});
    };
    // Menus are found by name alone and buttons by number alone, so the unused part stays -1 or
    // empty.
    auto menu = [&out](const QString& name, bool on) {
        out.append({CommandTarget::Menu, name, -1, on});
    };
    auto button = [&out](int n, bool on) { out.append({CommandTarget::Button, QString(), n, on}); };
    const QString title = QStringLiteral("EDIT_EDIT_title");
    const QString folder = QStringLiteral("EDIT_EDIT_folder");
    const QString pub = QStringLiteral("KINOU_PUB_");
    const QString enc = QStringLiteral("EXBV9_1");
    const QString dec = QStringLiteral("EXBV9_2");
    const int16_t s = c.style;

    item(title, 1, c.A);
    button(8, c.A);
    item(title, 3, c.C);
    button(9, c.B && c.C);
    item(title, 7, c.A);
    button(11, c.A);
    item(title, 4, c.A);
    button(10, c.A);
    item(title, 5, c.A);
    // The pop-up's items follow the edit menu's.
    item(QStringLiteral("TITLE_O_SS"), 1, c.A);
    item(QStringLiteral("TITLE_O_SS"), 3, c.C);
    item(QStringLiteral("TITLE_O_SS"), 4, c.A);
    item(QStringLiteral("TITLE_O_SS"), 5, c.A);
    item(folder, 2, c.C);
    item(folder, 4, c.C);
    item(QStringLiteral("FOR_F1"), 2, c.C);
    item(QStringLiteral("FOR_F1"), 4, c.C);
    item(QStringLiteral("TITLE_O_SS"), 7, c.A);
    menu(platform::controlName(QStringLiteral("KENSAKU_"), 2), c.D);
    item(pub, 12, c.D);
    item(pub, 6, c.D);
    item(pub, 8, c.D);
    item(pub, 1, c.clipboardText);
    button(14, c.clipboardText);
    menu(QStringLiteral("EXTENSION"), c.A);
    // A default for items 1 to 6, which must stay ahead of the narrower rules below. With A true
    // and StyleBackup, items 1 and 2 are first set on, then off; item 3 stays on. Only 4 and 6
    // keep this value unconditionally.
    for (int i = 1; i <= 6; ++i) item(enc, i, c.A);
    menu(QStringLiteral("HEIGHT_"), c.C || c.A);
    item(QStringLiteral("EXBV9_"), 1, c.C || c.A);
    // The decryption wizard, like the encryption wizard, needs no title.
    item(QStringLiteral("EXBV9_"), 2, c.C || c.A);
    // The encryption wizard opens with empty boxes without a title: it is
    // offered whenever its menu is, as the decryption wizard is.
    item(enc, 5, c.C || c.A);
    item(enc, 7, c.C);
    item(enc, 1, s == StyleStandardEncode || s == StyleBackupCheckIO);
    item(enc, 2, s == StyleCheckIO || s == StyleBackupCheckIO);
    item(enc, 3, s == StyleBackup || s == StyleBackupCheckIO);
    item(dec, 1, s == StyleStandardEncode || s == StyleBackupCheckIO);
    item(dec, 2, s == StyleCheckIO || s == StyleBackupCheckIO);
    item(dec, 3, s == StyleCheckIO || s == StyleBackupCheckIO);
    for (int n = 17; n <= 30; ++n) button(n, c.D);
    return out;
}

}  // namespace mainwin
