// TQClass1's settings: the stored settings version and the reset of every
// setting to its default.
#include "small_windows/shared_services.h"

#include <QVector>

#include "small_windows/window_helpers.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

namespace small_windows {

namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kSection = QStringLiteral("V500");

// section is a bare pointer, so it must point to a string literal or other text that outlives the
// list; ResetTQRegstry reads it as Latin-1.
struct Default {
    const char* section;
    QString key;
    QString value;
};

// Every default setting, in the order the reset writes them.
QVector<Default> defaults() {
    QVector<Default> d;
    // Each value is stored as text; num turns the numbers into it.
    auto add = [&d](const char* section, const QString& key, const QString& value) {
        d.push_back({section, key, value});
    };
    auto num = [](int v) { return QString::number(v); };
    add("V500", QStringLiteral("START"), QStringLiteral("0"));

    const char* form = "V500\\FORM";
    // The main window's first size shows the title list's columns whole.
    add(form, QStringLiteral("2H"), num(7500));
    // The five list columns add up to 3000 + 1650 + 1500 + 1500 + 2250 = 9900 twips, so widening
    // them may call for a larger value here.
    add(form, QStringLiteral("2W"), num(13350));
    add(form, QStringLiteral("3H"), num(5000));
    add(form, QStringLiteral("3W"), num(7500));
    add(form, QStringLiteral("ME1H"), num(5000));
    add(form, QStringLiteral("ME1W"), num(7500));
    add(form, QStringLiteral("STH"), num(5000));
    add(form, QStringLiteral("STW"), num(7500));
    for (int n = 1; n <= 7; ++n) add(form, QStringLiteral("TOOLBAR-%1").arg(n), num(1));
    add(form, QStringLiteral("2PI1"), num(3000));
    add(form, QStringLiteral("2PI2"), num(3000));

    const char* rnd = "V500\\RND";
    add(rnd, QStringLiteral("BIG"), num(1));
    add(rnd, QStringLiteral("SMALL"), num(1));
    add(rnd, QStringLiteral("NUM"), num(1));
    add(rnd, QStringLiteral("SUP"), num(0));
    add(rnd, QStringLiteral("KIGO"), num(1));
    add(rnd, QStringLiteral("SIZE"), num(15));
    add(rnd, QStringLiteral("BARA"), num(1));
    add(rnd, QStringLiteral("HAND"), num(0));
    add(rnd, QStringLiteral("FUKYOKA"), QStringLiteral("!#$"));
    add(rnd, QStringLiteral("ADD"), num(0));
    add(rnd, QStringLiteral("ADDKATA"), num(1));
    add(rnd, QStringLiteral("ADDBIG"), num(1));
    add(rnd, QStringLiteral("ADDSMALL"), num(1));
    add(rnd, QStringLiteral("ADDNUM"), num(1));
    add(rnd, QStringLiteral("ADDKIGO"), num(1));
    add(rnd, QStringLiteral("ADDSIZE"), num(1));
    add(rnd, QStringLiteral("KON"), num(1));
    add(rnd, QStringLiteral("NIFTY"), num(0));

    // Keys count from 1 and the array from 0: "2L1" gets 3000 and "2L5" gets 2250. The limit must
    // match the array's length, or the loop reads past its end.
    for (int n = 1; n <= 5; ++n)
        add(form, QStringLiteral("2L%1").arg(n), num(TQClass1::DefaultListColumnTwips[n - 1]));
    for (const char* key : {"P1L1", "P1L2", "P1L11", "P1L21"})
        add(form, QString::fromLatin1(key), num(1000));

    const char* font = "V500\\FONT";
    // Each group gets the same six keys, from "TR-NAME" to "OT-BACKCOLOR", 24 settings in all.
    for (const char* group : {"TR", "LI", "DA", "OT"}) {
        const QString g = QString::fromLatin1(group);
        add(font, g + QStringLiteral("-NAME"), QStringLiteral("ＭＳ ゴシック"));
        add(font, g + QStringLiteral("-SIZE"), num(9));
        add(font, g + QStringLiteral("-BOLD"), num(0));
        add(font, g + QStringLiteral("-ITALIC"), num(0));
        add(font, g + QStringLiteral("-FORECOLOR"), num(0));
        // 16777215 is 0xFFFFFF, white; the 0 for the text colour is black.
        add(font, g + QStringLiteral("-BACKCOLOR"), num(16777215));
    }

    // UrlLaunch reads 1 as the desktop's default, so browser and mailer work without a program
    // path, and the mailer without its form digit.
    add("V500\\URL", QStringLiteral("BROW"), QStringLiteral("1"));
    add("V500\\URL", QStringLiteral("MAIL"), QStringLiteral("1"));
    // Looked up on this system at each reset. An editor installed later is not picked up until the
    // next reset, and RunningEditor needs a path whose file exists.
    add("V500\\EDIT", QStringLiteral("PROGRAM"), TQClass1::DefaultEditorPath());
    add("V500\\EDIT", QStringLiteral("TYPE"), num(0));
    add("V500\\CENTER", QStringLiteral("USERSELECT"), QStringLiteral("1"));
    add("V500\\CENTER", QStringLiteral("ACCS"), QStringLiteral("1"));
    add(form, QStringLiteral("7P"), QStringLiteral("1"));
    return d;
}

}  // namespace

// Saves every default without looking at what is stored, so the user's own values for these keys
// are replaced. The message box comes first: nothing is written until it is closed.
void TQClass1::ResetTQRegstry() {
    const QString crlf = QStringLiteral("\r\n");
    platform::msgBox(
        QStringLiteral("TESSALINE Ver 5.0 をインストールしていただいてありがとうございます。") + crlf +
            QStringLiteral("VARNHOLT の暗号技術で、あなたのパスワード管理を快適にするソフトです。") + crlf +
            QStringLiteral("よろしければ、このソフトの感想などをお聞かせいただけるととてもうれく思います。"),
        platform::vbInformation, QStringLiteral("TESSALINE Ver 5.0 へようこそ！"));
    // Also stores the program folder. Neither "VER" nor "INSTALL" is in defaults(), so this call
    // is what writes them.
    setModuleVersion(NowVersion());
    platform::SettingsStore store;
    for (const Default& d : defaults())
        store.save(kApp, QString::fromLatin1(d.section), d.key, d.value);
}

QVariant TQClass1::ModuleVersion() const {
    return platform::SettingsStore().get(kApp, kSection, QStringLiteral("VER"));
}

void TQClass1::setModuleVersion(const QVariant& vNewValue) {
    platform::SettingsStore store;
    // A QVariant that has no text form gives an empty string, which ModuleVersion's callers cannot
    // tell from no stored version.
    store.save(kApp, kSection, QStringLiteral("VER"), vNewValue.toString());
    store.save(kApp, kSection, QStringLiteral("INSTALL"), library::GetAppPath());
}

}  // namespace small_windows
