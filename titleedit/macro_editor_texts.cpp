/*
 * Builds the macro texts the editor offers: fixed snippets, and templates looked up by menu name
 * and index. Templates of one kind share a builder and differ only in the window title, and for
 * encryption also in the question, passed to it. The builder lists the commands and lines() adds
 * the line ends.
 */
#include "titleedit/macro_editor_texts.h"

#include <QStringList>

namespace titleedit {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The closing CR LF matters, because MacroRunner::run does not treat a last piece without one as a
// line. Two items a and b become CR LF, a, CR LF, b, CR LF.
QString lines(const QStringList& l) { return kCrLf + l.join(kCrLf) + kCrLf; }

// A window wait, a five-second pause, the password and Enter.
QString passwordAfterWindow(const QString& window) {
    return lines({QStringLiteral("##start{}"), QStringLiteral("##activewaita{") + window + QLatin1Char('}'),
                  QStringLiteral("##waiting{5}"), QStringLiteral("##sendclip{%%passdata}"),
                  QStringLiteral("##presskey{enter}"), QStringLiteral("##end{}")});
}

// The browser's log-on prompt: ID, Tab, password, Enter.
QString idAndPasswordAfterWindow(const QString& window) {
    return lines({QStringLiteral("##start{}"), QStringLiteral("##activewaita{") + window + QLatin1Char('}'),
                  QStringLiteral("##waiting{5}"), QStringLiteral("##sendclip{%%IDdata}"),
                  QStringLiteral("##presskey{tab}"), QStringLiteral("##sendclip{%%passdata}"),
                  QStringLiteral("##presskey{enter}"), QStringLiteral("##end{}")});
}

// Encrypting asks for the password twice (entry and confirmation),
// decrypting once; the choice decides which branch runs.
QString encryptOrDecrypt(const QString& question, const QString& window) {
    const QString wait = QStringLiteral("##activewaita{") + window + QLatin1Char('}');
    const QString enc = QStringLiteral("encode");
    // The first choice sets the label "encode"; from then on only lines starting with it match, so
    // the plain lines at the end are skipped. The second choice sets no label, so the "encode"
    // lines match no command and the plain ones run. No "##ifend{}" is needed because nothing
    // common follows the branches.
    return lines({QStringLiteral("##start{}"),
                  QStringLiteral("##iftype{encode|") + question + QLatin1Char('}'),
                  enc + wait, enc + QStringLiteral("##waiting{5}"),
                  enc + QStringLiteral("##sendclip{%%passdata}"), enc + QStringLiteral("##presskey{enter}"),
                  enc + QStringLiteral("##sendclip{%%passdata}"), enc + QStringLiteral("##presskey{enter}"),
                  wait, QStringLiteral("##waiting{5}"), QStringLiteral("##sendclip{%%passdata}"),
                  QStringLiteral("##presskey{enter}"), QStringLiteral("##end{}")});
}

}  // namespace

QString MacroStartEndText() { return QStringLiteral("##start{}\r\n\r\n\r\n##end{}"); }

QString MacroIfEndText() { return QStringLiteral("##ifend{}\r\n\r\n\r\n##end{}"); }

QString MacroRetryText() { return QStringLiteral("##retry{}"); }

std::optional<QString> MacroTemplateText(const QString& menu, int index) {
    if (menu == QLatin1String("TEMP_TEMP_NET")) {
        switch (index) {
        case 1: return passwordAfterWindow(QStringLiteral("接続"));
        case 2: return passwordAfterWindow(QStringLiteral("ログオン"));
        // The half-width and full-width titles need an entry each, since "##activewaita" compares
        // the whole caption for equality.
        case 3: return idAndPasswordAfterWindow(QStringLiteral("ﾕｰｻﾞ名とﾊﾟｽﾜｰﾄﾞの入力"));
        case 4: return idAndPasswordAfterWindow(QStringLiteral("ユーザ名とパスワードの入力"));
        case 5: return idAndPasswordAfterWindow(QStringLiteral("ネットワーク パスワードの入力"));
        default: return std::nullopt;
        }
    }
    if (menu == QLatin1String("TEMP_TEMP_ANGO")) {
        if (index == 1)
            return encryptOrDecrypt(QStringLiteral("テキスト暗号化処理を行う|テキスト復号化処理を行う"),
                                    QStringLiteral("パスワード入力"));
        if (index == 2)
            return encryptOrDecrypt(QStringLiteral("ファイルの暗号化処理を行う|ファイルの復号化処理を行う"),
                                    QStringLiteral("ﾊﾟｽﾜｰﾄﾞ入力"));
    }
    return std::nullopt;
}

}  // namespace titleedit
