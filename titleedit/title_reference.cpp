#include "titleedit/title_reference.h"

#include "library/password_mask.h"
#include "library/title_record.h"
#include "mainwin/main_window_commands.h"

namespace titleedit {

TitleReference MakeTitleReference(const mainwin::TitleRecord& row, bool maskPassword) {
    using mainwin::TQ5Form2BV;
    TitleReference view;
    const bool protectedFolder = TQ5Form2BV::TitleStyleOf(row.SubItems(mainwin::TitleKind)) != mainwin::StyleOther;
    view.data = row.SubItems(protectedFolder ? mainwin::ProtectedFolderRecord : mainwin::DataField);
    if (maskPassword) view.data = mainwin::MaskTitleData(row.SubItems(mainwin::TitleKind), view.data);
    view.caption = row.SubItems(mainwin::FolderKey) + QLatin1Char('\\') + row.Text +
                   QStringLiteral(" - タイトル参照");
    return view;
}

}  // namespace titleedit
