/*
 * Builds and runs a five-page modal dialog that edits one protected-folder title. The constructor
 * creates the widgets, then applies the stored password-hiding choice and window position;
 * setValues fills the pages from a record and values reads them back. Forward moves go through
 * CheckTitleInput, which tests the page on show, while requestClose handles Cancel on the first
 * page, Escape and the window's close button. Both end by hiding the window, which ends showModal,
 * and doregist_ tells whether the title was accepted. loading_ marks the time when code rather
 * than the user fills the widgets, and doChange_ decides whether closing asks about saving.
 */
#include "protect/protected_title_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "small_windows/window_helpers.h"
#include "engineui/engine_settings.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "protect/protected_title_editor_checks.h"
#include "protect/drive_name.h"
#include "protect/save_proposal.h"
#include "support/support_toolbox.h"
#include "library/library_format.h"
#include "library/make_password.h"

namespace protect {
namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString CaptionRetry = QStringLiteral("再設定の要求");
// Key under which the window position is loaded in the constructor and saved in the destructor;
// both must use the same one.
const QString Place = QStringLiteral("BV01");
const char* const TabCaptions[] = {"ターゲット", "処理属性", "処理形態", "コメント", "パスワード"};
const char* const CommandCaptions[] = {"適用", "設定", "ヘルプ", "閉じる"};

// Returns the same pointer so that a widget can be created, named and stored in one expression.
// The names matter at run time: refuse finds its line edit by name, and the option groups are
// collected by theirs.
template <typename T>
T* named(T* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// Builds the name of one member of a control group, for example "Option2" and 3 give "Option2_3".
QString indexed(const char* base, int i) { return QString::fromLatin1(base) + "_" + QString::number(i); }

// Reads the value that saveHiddenPass writes, so section, key and name must match there. The
// constructor takes "1" as hidden and any other text as shown.
QString hiddenPassSetting() {
    return platform::SettingsStore().get(QStringLiteral("TESSALINE"), QStringLiteral("V500\\FORM"),
                                         QStringLiteral("HIDDENPASS"));
}

// Text boxes show LF; values keep CR LF.
QString toCrlf(QString s) { return s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\n', QLatin1String("\r\n")); }
// Undoes toCrlf before text goes into the comment box. Only CR LF pairs are replaced; a CR
// standing alone stays in the text.
QString toLf(QString s) { return s.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

}  // namespace

// The order matters: the pages must exist before their sizes are measured, and the stored choices
// must be applied before loading_ is cleared at the end.
BVFrm01::BVFrm01(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BVFrm01"));
    setWindowTitle(QStringLiteral("BV 8++対応タイトル"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);

    // Tab labels down the left.
    auto* tabs = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        Label14[i] = named(new QLabel(QString::fromUtf8(TabCaptions[i]), this), indexed("Label14", i));
        Label14[i]->setAlignment(Qt::AlignCenter);
        Label14[i]->setMinimumSize(110, 26);
        // A label does not normally paint its own background. Without this the colours that
        // NomalStyle and eventFilter put into the palette would not show.
        Label14[i]->setAutoFillBackground(true);
        // Labels take neither focus nor clicks by themselves; the focus policy and the event
        // filter together make them work as tabs.
        Label14[i]->setFocusPolicy(Qt::StrongFocus);
        Label14[i]->installEventFilter(this);
        tabs->addWidget(Label14[i]);
    }
    tabs->addStretch();
    top->addLayout(tabs);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    auto* commands = new QHBoxLayout;
    // The position in this row selects the action in eventFilter: 0 applies, 1 opens the settings,
    // 2 the help and 3 closes. Reordering the captions means changing that chain too.
    for (int i = 0; i < 4; ++i) {
        Label15[i] = named(new QLabel(QString::fromUtf8(CommandCaptions[i]), this), indexed("Label15", i));
        Label15[i]->setAlignment(Qt::AlignCenter);
        Label15[i]->setMinimumSize(70, 20);
        Label15[i]->setAutoFillBackground(true);
        Label15[i]->setFocusPolicy(Qt::StrongFocus);
        Label15[i]->installEventFilter(this);
        commands->addWidget(Label15[i]);
    }
    commands->addStretch();
    right->addLayout(commands);
    // All five pages sit in the same layout, and setPicture keeps one of them visible.
    for (int i = 0; i < 5; ++i) {
        Picture2[i] = named(new QWidget(this), indexed("Picture2", i));
        right->addWidget(Picture2[i]);
    }
    buildPage0();
    buildPages1to4();
    // Every page gets the room of the largest, so that changing pages
    // neither squeezes one nor resizes the window. A page's natural size
    // counts only up to MostPageRoom, so that the window fits an 800x600
    // screen with its title bar; below that its minimum holds.
    const QSize MostPageRoom(600, 400);
    // The starting size is 15 twips to the pixel: 6675 / 15 = 445 and 4395 / 15 = 293. A page with
    // a minimum hint of 500x320 and a size hint of 700x380 raises it to 500x320 and then, with the
    // hint cut to 600x380, to 600x380.
    QSize room(445, 293);  // 6675 x 4395 twips
    for (QWidget* page : Picture2)
        room = room.expandedTo(page->minimumSizeHint()).expandedTo(page->sizeHint().boundedTo(MostPageRoom));
    for (QWidget* page : Picture2) page->setMinimumSize(room);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Command4 = named(new QPushButton(QStringLiteral("キャンセル"), this), QStringLiteral("Command4"));
    Command5 = named(new QPushButton(QStringLiteral("次へ >>"), this), QStringLiteral("Command5"));
    // As the default button it also answers Enter typed in a line edit, so Enter moves on a page
    // or, on the last one, confirms the title.
    Command5->setDefault(true);
    buttons->addWidget(Command4);
    buttons->addWidget(Command5);
    outer->addLayout(buttons);
    // A step of -1 goes back without testing the page, and on the first page it becomes a request
    // to close.
    connect(Command4, &QPushButton::clicked, this, [this] { CheckTitleInput(-1); });
    connect(Command5, &QPushButton::clicked, this, [this] { CheckTitleInput(1); });

    // Load.
    small_windows::LoadFormPosition(this, Place, false);
    Check4->setChecked(hiddenPassSetting() == QLatin1String("1"));
    selectionClicked();
    styleClicked();
    // setChecked emits toggled only when the state changes, and a new box starts unchecked.
    // Emitting it by hand sets the echo mode of both password fields for either stored value.
    Check4->toggled(Check4->isChecked());
    setPicture(0);
    // The keyboard starts on the title name, its text selected: what is
    // typed straight after the window opens replaces it.
    Text1->selectAll();
    Text1->setFocus();
    // Cleared only after the first state is in place, and doChange_ is reset with it, so that
    // setting up the window does not count as an edit.
    loading_ = false;
    doChange_ = false;
}

// The caller must take values() before destroying the editor, since the texts are emptied here.
// The hiding choice and the window position are stored whether the title was accepted or not.
BVFrm01::~BVFrm01() {
    // The caller's final unload: the title and its password leave the
    // window before it goes.
    Text1->clear();
    Text2->clear();
    Text3->clear();
    saveHiddenPass();
    small_windows::SaveFormPosition(this, Place);
}

// Called at each toggle of the box by the user and once more from the destructor.
void BVFrm01::saveHiddenPass() {
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\FORM"),
                                   QStringLiteral("HIDDENPASS"),
                                   support::SupportClass1().ChangeBooToString(Check4->isChecked()));
}

// Creates the first page: title name, target folder, the three folder rows, the processing style
// and the encryption format. It also fills the members Text5, Text7 and Text8 through the row
// table.
void BVFrm01::buildPage0() {
    QWidget* p = Picture2[0];
    auto* g = new QGridLayout(p);
    g->addWidget(new QLabel(QStringLiteral("タイトル名"), p), 0, 0);
    Text1 = named(new QLineEdit(QStringLiteral("新規タイトル"), p), QStringLiteral("Text1"));
    g->addWidget(Text1, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("ターゲットフォルダ"), p), 1, 0);
    Text4 = named(new QLineEdit(p), QStringLiteral("Text4"));
    g->addWidget(Text4, 1, 1, 1, 2);
    auto* c1 = named(new QPushButton(QStringLiteral("設定"), p), QStringLiteral("Command1"));
    g->addWidget(c1, 1, 3);
    connect(c1, &QPushButton::clicked, this,
            [this] { chooseFolder(Text4, QStringLiteral("ターゲットフォルダを選択してください。"), true); });

    // The last two columns hold the addresses of members, so the loop below can store the created
    // widgets in them. The order of the rows is fixed by readVolume, which maps 0 to Text7, 1 to
    // Text8 and 2 to Text5.
    struct RowSpec {
        const char* label;
        const char* text;
        const char* button;
        const char* prompt;
        QLineEdit** field;
        QWidget** row;
    } rows[] = {
        {"保存先フォルダ", "Text7", "Command6", "保存先のフォルダを選択してください。", &Text7, &saveRow_},
        {"チェックアウトフォルダ", "Text8", "Command7", "チェックアウト先のフォルダを選択してください。", &Text8, &checkoutRow_},
        {"バックアップ先フォルダ", "Text5", "Command2", "バックアップ先のフォルダを選択してください。", &Text5, &backupRow_},
    };
    for (int i = 0; i < 3; ++i) {
        const RowSpec& r = rows[i];
        // Each row is a widget of its own, so that label, field and buttons can be shown or hidden
        // together when the style changes.
        auto* row = new QWidget(p);
        auto* h = new QGridLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(QString::fromUtf8(r.label), row), 0, 0);
        *r.field = named(new QLineEdit(row), QString::fromLatin1(r.text));
        h->addWidget(*r.field, 0, 1);
        auto* set = named(new QPushButton(QStringLiteral("設定"), row), QString::fromLatin1(r.button));
        h->addWidget(set, 0, 2);
        auto* lab = named(new QPushButton(QStringLiteral("ラベル"), row), indexed("Command12", i));
        h->addWidget(lab, 1, 2);
        Label13[i] = named(new QLabel(row), indexed("Label13", i));
        h->addWidget(Label13[i], 1, 1);
        // The handlers run long after this table is gone, so they capture copies of the field
        // pointer and the prompt rather than the row.
        QLineEdit* field = *r.field;
        const QString prompt = QString::fromUtf8(r.prompt);
        connect(set, &QPushButton::clicked, this, [this, field, prompt] { chooseFolder(field, prompt, false); });
        connect(lab, &QPushButton::clicked, this, [this, i] { readVolume(i); });
        *r.row = row;
        // The first two grid rows hold title and target, so row 0 of the table lands in grid row 2
        // and the last one in grid row 4.
        g->addWidget(row, 2 + i, 0, 1, 4);
    }

    auto* style = new QGroupBox(QStringLiteral("処理スタイル"), p);
    auto* sv = new QVBoxLayout(style);
    const char* styles[] = {"標準暗号化(&S)", "バックアップ(&B)", "チェックＩ／Ｏ(&C)", "バックアップ＋チェックＩ／Ｏ(&D)"};
    for (int i = 0; i < 4; ++i) {
        Option2[i] = named(new QRadioButton(QString::fromUtf8(styles[i]), style), indexed("Option2", i));
        sv->addWidget(Option2[i]);
        // clicked comes from the user and not from setChecked, which is why setValues and the
        // constructor call styleClicked themselves.
        connect(Option2[i], &QRadioButton::clicked, this, [this] { styleClicked(); changed(); });
    }
    Option2[0]->setChecked(true);
    g->addWidget(style, 5, 0, 1, 2);
    // Radio buttons exclude each other within one parent. A separate box for the format keeps that
    // choice independent of the style's.
    auto* form = new QGroupBox(QStringLiteral("暗号化形式"), p);
    auto* fv = new QVBoxLayout(form);
    Option1[0] = named(new QRadioButton(QStringLiteral("構成型（&Ｎタイプ）"), form), indexed("Option1", 0));
    Option1[1] = named(new QRadioButton(QStringLiteral("一体型（&Ｆタイプ）"), form), indexed("Option1", 1));
    Option1[0]->setChecked(true);
    Check3 = named(new QCheckBox(QStringLiteral("圧縮を行う(&P)"), form), QStringLiteral("Check3"));
    fv->addWidget(Option1[0]);
    fv->addWidget(Option1[1]);
    fv->addWidget(Check3);
    g->addWidget(form, 5, 2, 1, 2);
    g->setRowStretch(6, 1);  // spare room stays below the rows
    // textEdited is emitted for typing but not for setText, so filling the fields from code does
    // not mark the title as changed. Code that sets a field on the user's behalf has to call
    // changed() itself.
    for (QLineEdit* e : {Text1, Text4, Text5, Text7, Text8})
        connect(e, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(Check3, &QCheckBox::clicked, this, [this] { changed(); });
    for (QRadioButton* o : Option1) connect(o, &QRadioButton::clicked, this, [this] { formatClicked(); changed(); });
}

// Creates the pages for file attributes, processing, comment and password. The handlers follow the
// same pattern as on the first page: user actions call changed(), and actions that affect other
// controls refresh those first.
void BVFrm01::buildPages1to4() {
    // Page 1: file attributes.
    {
        QWidget* p = Picture2[1];
        auto* g = new QGridLayout(p);
        auto* kind = new QGroupBox(QStringLiteral("処理するファイル形式"), p);
        auto* kv = new QHBoxLayout(kind);
        Option5[0] = named(new QRadioButton(QStringLiteral("すべてのファイルを暗号化(&A)"), kind), indexed("Option5", 0));
        Option5[1] = named(new QRadioButton(QStringLiteral("暗号化するファイルを選択(&S)"), kind), indexed("Option5", 1));
        Option5[0]->setChecked(true);
        kv->addWidget(Option5[0]);
        kv->addWidget(Option5[1]);
        g->addWidget(kind, 0, 0, 1, 2);
        for (QRadioButton* o : Option5)
            connect(o, &QRadioButton::clicked, this, [this] { selectionClicked(); changed(); });
        // Describes the two extension lists, files to encrypt and files to leave out. As on the
        // first page, the last column is the address of the member to fill.
        const struct {
            const char* title;
            const char* list;
            const char* add;
            const char* del;
            QListWidget** target;
        } lists[] = {{"暗号化する拡張子", "List1", "Command8", "Command9", &List1},
                     {"暗号化しない拡張子", "List2", "Command10", "Command11", &List2}};
        for (int i = 0; i < 2; ++i) {
            auto* box = new QGroupBox(QString::fromUtf8(lists[i].title), p);
            auto* bv = new QGridLayout(box);
            *lists[i].target = named(new QListWidget(box), QString::fromLatin1(lists[i].list));
            QListWidget* list = *lists[i].target;
            auto* add = named(new QPushButton(QStringLiteral("<<追加"), box), QString::fromLatin1(lists[i].add));
            auto* del = named(new QPushButton(QStringLiteral("削除>>"), box), QString::fromLatin1(lists[i].del));
            bv->addWidget(list, 0, 0, 2, 1);
            bv->addWidget(add, 0, 1);
            bv->addWidget(del, 1, 1);
            g->addWidget(box, 1, i);
            // The index only tells addExtension which prompt to show; the list itself is captured
            // as a pointer.
            connect(add, &QPushButton::clicked, this, [this, list, i] { addExtension(list, i); });
            connect(del, &QPushButton::clicked, this, [this, list] { removeExtension(list); });
            // Boxes collected here are usable only while files are being selected;
            // selectionClicked switches them.
            selectionControls_ << box;
        }
        auto* attrs = new QGroupBox(QStringLiteral("暗号化しないファイル形式"), p);
        auto* av = new QGridLayout(attrs);
        const char* names[] = {"読みとり専用(&R)", "隠しファイル(&H)", "システムファイル(&Y)", "アーカイブ(&R)"};
        for (int i = 0; i < 4; ++i) {
            Check2[i] = named(new QCheckBox(QString::fromUtf8(names[i]), attrs), indexed("Check2", i));
            // Places the four boxes two to a row: box 3 gets row 3 / 2 = 1 and column 3 % 2 = 1.
            av->addWidget(Check2[i], i / 2, i % 2);
            connect(Check2[i], &QCheckBox::clicked, this, [this] { changed(); });
        }
        Check7 = named(new QCheckBox(QStringLiteral("暗号化しないでコピーのみ(&C)"), attrs), QStringLiteral("Check7"));
        av->addWidget(Check7, 2, 0, 1, 2);
        connect(Check7, &QCheckBox::clicked, this, [this] { changed(); });
        g->addWidget(attrs, 2, 0);
        selectionControls_ << attrs;
        // Not added to selectionControls_, because the treatment of already encrypted files can be
        // chosen even when all files are processed.
        auto* again = new QGroupBox(QStringLiteral("すでに暗号化されたファイルの扱い"), p);
        auto* gv = new QVBoxLayout(again);
        Option7[0] = named(new QRadioButton(QStringLiteral("暗号化しない(&N)"), again), indexed("Option7", 0));
        Option7[1] = named(new QRadioButton(QStringLiteral("再暗号化する(&Y)"), again), indexed("Option7", 1));
        Option7[0]->setChecked(true);
        gv->addWidget(Option7[0]);
        gv->addWidget(Option7[1]);
        for (QRadioButton* o : Option7) connect(o, &QRadioButton::clicked, this, [this] { changed(); });
        g->addWidget(again, 2, 1);
    }
    // Page 2: processing.
    {
        QWidget* p = Picture2[2];
        auto* box = new QGroupBox(QStringLiteral("処理の性質"), p);
        auto* v = new QVBoxLayout(box);
        const char* names[] = {"差分処理(&D)", "ミラーリング(&M)", "世代(&G)"};
        const char* notes[] = {"変更されたファイルのみを処理します。",
                               "対象先と保存先のフォルダ・ファイル状況の同期を取ります。",
                               "保存先に同名のファイルが存在するときに、そのファイルを上書きせずにファイル名を変更して保存します。"};
        for (int i = 0; i < 3; ++i) {
            Check1[i] = named(new QCheckBox(QString::fromUtf8(names[i]), box), indexed("Check1", i));
            v->addWidget(Check1[i]);
            auto* note = new QLabel(QString::fromUtf8(notes[i]), box);
            note->setWordWrap(true);
            note->setIndent(20);
            v->addWidget(note);
            connect(Check1[i], &QCheckBox::clicked, this, [this] { changed(); });
        }
        v->addStretch();
        (new QVBoxLayout(p))->addWidget(box);
    }
    // Page 3: comment.
    {
        QWidget* p = Picture2[3];
        auto* v = new QVBoxLayout(p);
        v->addWidget(new QLabel(QStringLiteral("このタイトルのコメントを入力してください。"), p));
        Text6 = named(new QPlainTextEdit(p), QStringLiteral("Text6"));
        v->addWidget(Text6);
        // A plain text box has no signal for typing alone; textChanged also fires when setValues
        // fills it. The loading_ test keeps that from counting as an edit.
        connect(Text6, &QPlainTextEdit::textChanged, this, [this] { if (!loading_) changed(); });
    }
    // Page 4: password.
    {
        QWidget* p = Picture2[4];
        auto* g = new QGridLayout(p);
        g->addWidget(new QLabel(QStringLiteral("パスワード"), p), 0, 0);
        Text2 = named(new QLineEdit(p), QStringLiteral("Text2"));
        Text3 = named(new QLineEdit(p), QStringLiteral("Text3"));
        g->addWidget(Text2, 0, 1);
        g->addWidget(Text3, 1, 1);
        auto* gen = named(new QPushButton(QStringLiteral("発生"), p), QStringLiteral("Command3"));
        g->addWidget(gen, 0, 2);
        Check4 = named(new QCheckBox(QStringLiteral("パスワードを隠す(&H)"), p), QStringLiteral("Check4"));
        g->addWidget(Check4, 1, 2);
        for (QLineEdit* e : {Text2, Text3}) connect(e, &QLineEdit::textEdited, this, [this] { changed(); });
        // The echo mode is applied even while loading, so that the fields match the box from the
        // start. Marking the title and storing the choice wait until the user toggles it.
        connect(Check4, &QCheckBox::toggled, this, [this](bool on) {
            for (QLineEdit* e : {Text2, Text3}) e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
            if (loading_) return;
            changed();
            saveHiddenPass();
        });
        connect(gen, &QPushButton::clicked, this, [this] {
            QString refused;
            const QString pw = library::PassModule1::MakePassword(256, true, true, true, true, true, true, false,
                                                         QString(), false, false, false, false, false, refused);
            // An empty result leaves both fields as they were.
            if (pw.isEmpty()) return;
            // Both fields get the password so that the confirmation matches without typing.
            // changed() follows because setText does not emit textEdited.
            Text2->setText(pw);
            Text3->setText(pw);
            changed();
        });
        auto* after = new QGroupBox(QStringLiteral("この後の実行"), p);
        auto* av = new QVBoxLayout(after);
        // The first choice encrypts right after the title is added and the second only adds it;
        // values() reports the first as Option3Now.
        Option3[0] = named(new QRadioButton(QStringLiteral("直ぐに暗号化(&Y)"), after), indexed("Option3", 0));
        Option3[1] = named(new QRadioButton(QStringLiteral("タイトルを追加のみ(&N)"), after), indexed("Option3", 1));
        Option3[0]->setChecked(true);
        av->addWidget(Option3[0]);
        av->addWidget(Option3[1]);
        g->addWidget(after, 2, 0, 1, 3);
        Check5 = named(new QCheckBox(QStringLiteral("処理後ターゲットフォルダを削除する(&K)"), p), QStringLiteral("Check5"));
        g->addWidget(Check5, 3, 0, 1, 3);
        // Turning deletion on or off also decides whether a deletion method can be chosen, so the
        // refresh comes with the click.
        connect(Check5, &QCheckBox::clicked, this, [this] { deletionBoxClicked(); changed(); });
        auto* del = new QGroupBox(QStringLiteral("削除方式"), p);
        auto* dv = new QVBoxLayout(del);
        const char* names[] = {"安全削除(&S)", "標準削除(&Z)", "DOS削除(&D)"};
        const char* notes[] = {"無意味なデータを上書きしてから削除します。", "０バイトデータを上書きしてから削除します。",
                               "ＤＯＳレベルの削除です。ツールで復元できる可能性が高くお勧めできません。"};
        for (int i = 0; i < 3; ++i) {
            Option4[i] = named(new QRadioButton(QString::fromUtf8(names[i]), del), indexed("Option4", i));
            auto* h = new QHBoxLayout;
            h->addWidget(Option4[i]);
            auto* note = new QLabel(QString::fromUtf8(notes[i]), del);
            note->setWordWrap(true);
            h->addWidget(note, 1);
            dv->addLayout(h);
            connect(Option4[i], &QRadioButton::clicked, this, [this] { changed(); });
        }
        Option4[0]->setChecked(true);
        g->addWidget(del, 4, 0, 1, 3);
        g->setRowStretch(5, 1);
    }
}

// Takes a copy of all pages without changing a widget. The confirmation in Text3 is not part of
// the record, so callers that check a page read it separately.
FolderEditorValues BVFrm01::values() const {
    FolderEditorValues v;
    v.Text1 = Text1->text();
    v.Text2 = Text2->text();
    v.Text4 = Text4->text();
    v.Text5 = Text5->text();
    v.Text6 = toCrlf(Text6->toPlainText());
    v.Text7 = Text7->text();
    v.Text8 = Text8->text();
    for (int i = 0; i < 3; ++i) v.VolumeLabel[size_t(i)] = Label13[i]->text();
    for (int i = 0; i < List1->count(); ++i) v.List1 << List1->item(i)->text();
    for (int i = 0; i < List2->count(); ++i) v.List2 << List2->item(i)->text();
    // These hold Qt's own state numbers for the moment; the loops at the end turn them into the
    // record's.
    for (int i = 0; i < 3; ++i) v.Check1[size_t(i)] = int(Check1[i]->checkState());
    for (int i = 0; i < 4; ++i) v.Check2[size_t(i)] = int(Check2[i]->checkState());
    v.Check3 = int(Check3->checkState());
    v.Check5 = int(Check5->checkState());
    v.Check7 = int(Check7->checkState());
    v.Option1F = Option1[1]->isChecked();
    support::SupportClass1 support;
    v.Option2 = support.OptionIndex(platform::ControlArray(this, QStringLiteral("Option2")));
    v.Option4 = support.OptionIndex(platform::ControlArray(this, QStringLiteral("Option4")));
    v.Option5Selected = Option5[1]->isChecked();
    v.Option7Reencrypt = Option7[1]->isChecked();
    v.Option3Now = Option3[0]->isChecked();
    // Check boxes hold 0 or 2 in Qt's states; the record stores 0 / 1.
    for (int* c : {&v.Check3, &v.Check5, &v.Check7}) *c = *c == Qt::Checked ? 1 : *c == Qt::PartiallyChecked ? 2 : 0;
    // The mapping exchanges two numbers: Qt's checked state 2 becomes 1 and its partly checked
    // state 1 becomes 2, while 0 stays 0. setValues converts the other way.
    for (int& c : v.Check1) c = c == Qt::Checked ? 1 : c == Qt::PartiallyChecked ? 2 : 0;
    for (int& c : v.Check2) c = c == Qt::Checked ? 1 : c == Qt::PartiallyChecked ? 2 : 0;
    return v;
}

// Fills the pages from a record. loading_ is set throughout so that signals raised by the filling
// are not taken as edits.
void BVFrm01::setValues(const FolderEditorValues& v) {
    loading_ = true;
    Text1->setText(v.Text1);
    Text2->setText(v.Text2);
    // The confirmation starts equal to the stored password, so a title can be edited without
    // typing the password again.
    Text3->setText(v.Text2);
    Text4->setText(v.Text4);
    Text5->setText(v.Text5);
    Text6->setPlainText(toLf(v.Text6));
    Text7->setText(v.Text7);
    Text8->setText(v.Text8);
    for (int i = 0; i < 3; ++i) Label13[i]->setText(v.VolumeLabel[size_t(i)]);
    List1->clear();
    List1->addItems(v.List1);
    List2->clear();
    List2->addItems(v.List2);
    // Turns the record's numbers into Qt states: 1 is checked, 2 is partly checked and any other
    // value is unchecked.
    const auto state = [](int c) { return c == 1 ? Qt::Checked : c == 2 ? Qt::PartiallyChecked : Qt::Unchecked; };
    for (int i = 0; i < 3; ++i) Check1[i]->setCheckState(state(v.Check1[size_t(i)]));
    for (int i = 0; i < 4; ++i) Check2[i]->setCheckState(state(v.Check2[size_t(i)]));
    Check3->setCheckState(state(v.Check3));
    Check7->setCheckState(state(v.Check7));
    Option1[v.Option1F ? 1 : 0]->setChecked(true);
    // A style outside the range is moved to the nearest one, for example 7 to 3 and -1 to 0, so
    // the array is not read out of bounds.
    Option2[std::clamp(v.Option2, 0, 3)]->setChecked(true);
    Option5[v.Option5Selected ? 1 : 0]->setChecked(true);
    Option7[v.Option7Reencrypt ? 1 : 0]->setChecked(true);
    Option3[v.Option3Now ? 0 : 1]->setChecked(true);
    styleClicked();
    // Must come after styleClicked, which clears this box for styles 0 to 2 and would drop the
    // stored value.
    Check5->setCheckState(state(v.Check5));
    deletionBoxClicked();
    // An index outside 0 to 2 leaves the method chosen before.
    if (v.Option4 >= 0 && v.Option4 <= 2) Option4[v.Option4]->setChecked(true);
    selectionClicked();
    loading_ = false;
}

// Returns when the dialog is hidden, because hiding ends exec. The result is in doregist_ and
// values(), not in a return code.
void BVFrm01::showModal(QWidget* owner) {
    // Changing the parent without flags would turn the dialog into a child area inside the owner;
    // Qt::Dialog keeps it a window.
    if (owner) setParent(owner, windowFlags() | Qt::Dialog);
    setModal(true);
    exec();
}

// Switches to a page without testing anything; the number is kept within 0 to 4. The captions
// follow the position, so the same two buttons serve as Cancel and Back, and as Next and OK.
void BVFrm01::setPicture(int page) {
    page_ = std::clamp(page, 0, 4);
    for (int i = 0; i < 5; ++i) Picture2[i]->setVisible(i == page_);
    Command4->setText(page_ == 0 ? QStringLiteral("キャンセル") : QStringLiteral("<< 戻る"));
    Command5->setText(page_ == 4 ? QStringLiteral("ＯＫ") : QStringLiteral("次へ >>"));
    if (page_ == 4) {
        Text2->setFocus();
        Text2->selectAll();
    }
    // Comes after page_ is set, since the highlighted tab is chosen from it.
    NomalStyle();
}

// Shows why the input was refused and then selects the field to correct. With no field name, or a
// name that belongs to no line edit, only the message appears.
void BVFrm01::refuse(const QString& message, const QString& field) {
    platform::msgBox(message, platform::vbOKOnly | platform::vbExclamation, CaptionRetry);
    if (field.isEmpty()) return;
    if (auto* e = findChild<QLineEdit*>(field)) small_windows::SelectAllText(e);
}

// A negative step moves back unchecked. Any other step tests only the page being left, so a jump
// from page 1 to page 3 does not test page 2. Returns true only when the last page is accepted and
// the window has been hidden.
bool BVFrm01::CheckTitleInput(int step) {
    if (step < 0) {
        if (page_ == 0) {
            requestClose();
            return false;
        }
        setPicture(page_ + step);
        return false;
    }
    // The page description holds pointers to this copy and to the confirmation text, so both must
    // live until the checks are done. The check may complete folder names in the copy, which is
    // why it is written back before a refusal is shown.
    FolderEditorValues v = values();
    QString confirm = Text3->text();
    EditorPage p = editorPage(v, confirm);
    std::optional<EditorRefusal> r = CheckEditorPage(page_, p);
    applyCompletions(v);
    if (r) {
        refuse(r->message, r->field);
        return false;
    }
    if (page_ == 4) {
        // A tab jump may have skipped the comment page: its text still
        // must not reach the record.
        if (auto c = CheckEditorPage(3, p)) {
            setPicture(3);
            refuse(c->message, c->field);
            return false;
        }
        // Set before hiding, because hiding ends the modal loop and the caller then reads the
        // outcome.
        doregist_ = true;
        hide();
        return true;
    }
    setPicture(page_ + step);
    return false;
}

// Does what pressing Next repeatedly would do. Five rounds are enough even from the first page:
// four moves reach the last page and the fifth confirms it.
void BVFrm01::Apply() {
    for (int i = 0; i < 5; ++i) {
        const int before = page_;
        if (CheckTitleInput(1)) return;
        if (page_ == before) return;  // refused: stay on that page
    }
}

// Index of the chosen style, 0 to 3 in the order of the buttons on the first page.
int BVFrm01::style() const {
    return support::SupportClass1().OptionIndex(platform::ControlArray(this, QStringLiteral("Option2")));
}

// Besides showing the row, this controls the difference and mirroring boxes. Showing it clears
// both, and they stay disabled unless the style is 2 or 3; with the row hidden they are enabled
// and keep their state.
void BVFrm01::ToSaveDialog(bool show) {
    saveRow_->setVisible(show);
    if (show) {
        Check1[0]->setChecked(false);
        Check1[1]->setChecked(false);
    }
    const bool processing = !show || style() == 2 || style() == 3;
    Check1[0]->setEnabled(processing);
    Check1[1]->setEnabled(processing);
}

void BVFrm01::ToBackupDialog(bool show) { backupRow_->setVisible(show); }

void BVFrm01::ToCheckOUTDialog(bool show) { checkoutRow_->setVisible(show); }

void BVFrm01::styleClicked() {
    const int s = style();
    ToSaveDialog(ShowsSaveRow(s));
    ToBackupDialog(ShowsBackupRow(s));
    ToCheckOUTDialog(ShowsCheckoutRow(s));
    // Every style but the last starts again without deleting the target;
    // that one keeps the box as it is.
    if (s != 3) {
        Check5->setChecked(false);
        Check5->setEnabled(true);
    }
    // Runs last because it reads the deletion box, which may just have been cleared.
    deletionBoxClicked();
}

// Proposes a new save folder for the chosen format, replacing what the field holds. When the
// target is neither an existing file nor an existing folder, the field is left alone.
void BVFrm01::formatClicked() {
    support::SupportClass1 support;
    const QString target = Text4->text();
    if (support.CheckFileExists(target) || support.CheckFolderExists(target))
        Text7->setText(RegSaveFolder(target, Option1[1]->isChecked() ? 1 : 0, QString()));
}

QString BVFrm01::RegSaveFolder(const QString& target, int kind, const QString& current) const {
    // The namespace must be written out: the plain name would find this member and call it without
    // end.
    return protect::RegSaveFolder(target, kind, current);
}

// Styles 2 and 3 allow a deletion method whether or not the box is ticked; styles 0 and 1 need the
// tick.
void BVFrm01::deletionBoxClicked() {
    const bool on = style() >= 2 || Check5->isChecked();
    for (QRadioButton* o : Option4) o->setEnabled(on);
}

void BVFrm01::selectionClicked() {
    for (QWidget* w : selectionControls_) w->setEnabled(Option5[1]->isChecked());
}

// Asks until an extension is added or the user cancels or enters nothing usable. Text that cannot
// be stored and extensions already listed are reported and asked for again.
void BVFrm01::addExtension(QListWidget* list, int which) {
    const QString prompt = (which == 0 ? QStringLiteral("暗号化する拡張子を設定してください。")
                                       : QStringLiteral("暗号化しない拡張子を設定してください。")) +
                           CRLF + QStringLiteral("[*]や[?]は使用できません。拡張子のみ登録可能です。");
    for (;;) {
        const std::optional<QString> answer =
            platform::dialogs().inputBox(prompt, QStringLiteral("拡張追加"), QString());
        if (!answer || engineui::typedExtension(*answer).isEmpty()) return;
        // The list goes into the title's record as one line.
        if (!library::PassModule1::IsStorableLine(*answer)) {
            platform::msgBox(QStringLiteral("拡張子に使用できない文字があります。") + CRLF +
                                 library::PassModule1::UnstorableTextLine(*answer),
                             platform::vbOKOnly | platform::vbExclamation, CaptionRetry);
            continue;
        }
        // The test for duplicates works on a copy of the list. On success the new entry is the
        // last one there, and that form, not the typed text, is shown.
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
        if (AddExtension(entries, *answer)) {
            list->addItem(entries.last());
            changed();
            return;
        }
        platform::msgBox(QStringLiteral("すでにこの拡張子は登録済みです。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionRetry);
    }
}

void BVFrm01::removeExtension(QListWidget* list) {
    if (list->count() == 0) {
        platform::msgBox(QStringLiteral("削除する拡張子がありません。"),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    const int row = list->currentRow();
    // With entries present but none selected, nothing is removed and no message appears.
    if (row < 0) return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    changed();
}

// An empty result leaves the field unchanged. For the target folder the save folder is proposed
// anew as well, replacing its present text.
void BVFrm01::chooseFolder(QLineEdit* field, const QString& prompt, bool target) {
    const QString folder = support::SupportClass1().GetShowDir(prompt);
    if (folder.isEmpty()) return;
    field->setText(folder);
    changed();
    if (target) Text7->setText(RegSaveFolder(folder, Option1[1]->isChecked() ? 1 : 0, QString()));
}

// Reads the volume label of the drive named in one folder row. The tests go from the path to the
// drive's existence and then its readiness, so that the label is read only from a drive that can
// answer; each failure leaves the shown label as it was.
void BVFrm01::readVolume(int row) {
    static const char* const words[] = {"保存先", "チェックアウト", "バックアップ"};
    QLineEdit* field = row == 0 ? Text7 : row == 1 ? Text8 : Text5;
    const QString drive = GetDriveName(field->text());
    if (drive.isEmpty()) {
        refuse(QString::fromUtf8(words[row]) + QStringLiteral("先の設定が不正です。") + CRLF +
                   QStringLiteral("再度設定し直してください。"),
               field->objectName());
        return;
    }
    support::SupportClass1 support;
    if (!support.CheckDriveExists(drive)) {
        platform::msgBox(QStringLiteral("指定したドライブが存在しません。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionRetry);
        return;
    }
    if (!support.CheckDriveReady(drive)) {
        refuse(QStringLiteral("ドライブの準備が出来ていません。"), field->objectName());
        return;
    }
    // Marked changed only when the shown label changes. The label is shown
    // (and kept in the record) as the library file holds it.
    const QString label = library::PassModule1::StorableText(platform::volumeLabel(drive));
    if (Label13[row]->text() != label) changed();
    Label13[row]->setText(label);
}

// Puts all labels back to their resting look, which also removes hover and pressed colours. The
// current tab is blue with white text; the command labels have no such state.
void BVFrm01::NomalStyle() {
    for (int i = 0; i < 5; ++i) {
        QPalette pal = Label14[i]->palette();
        pal.setColor(QPalette::Window, i == page_ ? QColor(0, 0, 255) : palette().color(QPalette::Button));
        pal.setColor(QPalette::WindowText, i == page_ ? Qt::white : palette().color(QPalette::ButtonText));
        Label14[i]->setPalette(pal);
        Label14[i]->setFrameStyle(QFrame::NoFrame);
    }
    for (QLabel* l : Label15) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        l->setPalette(pal);
        l->setFrameStyle(QFrame::NoFrame);
    }
}

// Handles mouse, focus and key events for the tab and command labels, which have no click signal
// of their own.
bool BVFrm01::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return QDialog::eventFilter(watched, event);
    // A label missing from an array gives that array's size. The third command label, for example,
    // gives tab 5 and cmd 2, so the test tab < 5 below separates the two groups.
    const int tab = int(std::find(Label14.begin(), Label14.end(), label) - Label14.begin());
    const int cmd = int(std::find(Label15.begin(), Label15.end(), label) - Label15.begin());
    // The keyboard reaches the labels with Tab: the one it is on looks
    // hovered, and Space or Enter clicks it.
    const bool clickKey = event->type() == QEvent::KeyPress &&
                          (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (event->type() == QEvent::Enter || event->type() == QEvent::FocusIn) {
        QPalette pal = label->palette();
        // For a command label tab is 5 and never equals page_, so it turns yellow; cyan is kept
        // for the current tab.
        pal.setColor(QPalette::Window, tab == page_ ? QColor(0, 255, 255) : QColor(255, 255, 0));
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::FocusOut) {
        NomalStyle();
    } else if (event->type() == QEvent::MouseButtonPress) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, QColor(0, 255, 0));
        label->setPalette(pal);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->raise();
    } else if (event->type() == QEvent::MouseButtonRelease || clickKey) {
        label->setFrameStyle(QFrame::NoFrame);
        if (tab < 5) {
            // The distance is passed as the step: tab 3 from page 1 gives 2 and tests page 1
            // first, while tab 0 from page 3 gives -3 and is not tested. Clicking the current tab
            // does nothing.
            if (tab != page_) CheckTitleInput(tab - page_);
        } else if (cmd == 0) {
            Apply();
        } else if (cmd == 1) {
            services().theEngine().ShowWizard(4, QString());
        } else if (cmd == 2) {
            mainwin::OpenProgramHelp();
        } else if (cmd == 3) {
            requestClose();
        }
        // Consumes the event. Otherwise Enter on a label would go on to the dialog and press its
        // default button as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Asks about saving only when the window is visible, was changed and has not been accepted.
// Returns false when the editor stays open, after Cancel or a failed check. Answering No hides the
// window with doregist_ still false.
bool BVFrm01::requestClose() {
    if (!doregist_ && doChange_ && isVisible()) {
        const int answer = platform::msgBox(
            QStringLiteral("このタイトルは編集されております。") + CRLF +
                QStringLiteral("この編集中のタイトルを保存しますか？"),
            platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("操作の確認"));
        if (answer == platform::vbCancel) return false;
        if (answer == platform::vbYes) {
            // Registered only as OK would: every page passes its checks,
            // else the editor stays open on the page that failed.
            if (!checkAllPages()) return false;
            doregist_ = true;
            // Saving on the way out only adds the title; it does not start the encryption.
            Option3[1]->setChecked(true);
        }
    }
    hide();
    return true;
}

// Tests the pages in order and stops at the first refusal. One copy of the values serves all of
// them, so folder names completed on page 0 are what the later pages see.
bool BVFrm01::checkAllPages() {
    FolderEditorValues v = values();
    QString confirm = Text3->text();
    EditorPage p = editorPage(v, confirm);
    for (int page = 0; page <= 4; ++page) {
        std::optional<EditorRefusal> r = CheckEditorPage(page, p);
        if (page == 0) applyCompletions(v);
        if (!r) continue;
        // The page is shown before the message, so that the field refuse selects is on the visible
        // page.
        if (page != page_) setPicture(page);
        refuse(r->message, r->field);
        return false;
    }
    return true;
}

// Bundles the values, the confirmation and the editing mode for the page checks. The result points
// to the caller's variables and must not outlive them.
EditorPage BVFrm01::editorPage(FolderEditorValues& v, QString& confirm) const {
    EditorPage p;
    p.v = &v;
    p.Text3 = &confirm;
    p.nowEditing = nowEditing_;
    p.dataMode = DataMode;
    // Looks for the name within the folder selected in the main window. Without a main window or a
    // selected folder it answers false, so the name counts as unused; the index found is not
    // needed here.
    p.titleExists = [](const QString& name) {
        mainwin::Form2* w = mainwin::Form2::instance();
        if (!w) return false;
        mainwin::Form2State& f = w->state();
        if (f.titles.tree.selected() <= 0) return false;
        int index = 0;
        return mainwin::TQ5Form2BV(f).GetTitleList(f.titles.tree.selectedKey(), name, index);
    };
    return p;
}

// Copies the four folder texts from the checked values back into their fields. Equal texts are
// skipped, because setText would move the cursor and drop the undo history.
void BVFrm01::applyCompletions(const FolderEditorValues& v) {
    // Completions of page 0 stay even when a later test refuses.
    for (auto [e, t] : {std::pair{Text4, v.Text4}, std::pair{Text5, v.Text5}, std::pair{Text7, v.Text7},
                        std::pair{Text8, v.Text8}})
        if (e->text() != t) e->setText(t);
}

// Escape arrives here. Passing it to requestClose gives it the same question about unsaved edits
// as the other ways of closing.
void BVFrm01::reject() { requestClose(); }

void BVFrm01::closeEvent(QCloseEvent* event) {
    // The event is refused so that Qt does not close the window itself; requestClose hides it if
    // the user agrees.
    event->ignore();
    requestClose();
}

// The caller owns the editor and ends it by destroying the pointer, which also removes it from its
// Qt parent. Without a main window it is created with no parent.
std::unique_ptr<FolderTitleEditor> MakeBVFrm01() {
    mainwin::Form2* w = mainwin::Form2::instance();
    return std::make_unique<BVFrm01>(w);
}

}  // namespace protect
