#include "Packets.h"
#include "framework/PickListDialog.h"
#include "wire/CodeList.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

using testing::codesPacket;

std::vector<std::string> parsed(const QString& text) {
    const auto codes = wire::parseCodeList(text.toStdString());
    EXPECT_TRUE(codes.has_value()) << text.toStdString();
    return codes.value_or(std::vector<std::string>{});
}

// The codes of a selection come back checked, and what the user checks goes out as a code
// list that gives back exactly the chosen codes, quotes, commas and blanks included, in
// record order.
TEST(PickList, SelectionRoundTripsAnyCode) {
    TClientDataSet cds(nullptr, QStringLiteral("qryDept"));
    TDataSource dts(nullptr, &cds, QStringLiteral("dtsDept"));
    cds.loadPacket(codesPacket({{"it's", "Aspas"}, {"a,b", "Virgula"}, {" lead", "Antes"}, {"trail ", "Depois"},
                                {"  ", "Brancos"}, {"'", "Aspa"}, {"plain", "Simples"}}));
    const struct {
        std::vector<std::string> incoming;
        std::vector<std::string> add;
        std::vector<std::string> out;
    } cases[] = {
        {{}, {"it's", "a,b"}, {"it's", "a,b"}},
        {{"a,b", " lead"}, {}, {"a,b", " lead"}},
        {{"trail ", "it's"}, {"  "}, {"it's", "trail ", "  "}},
        {{"'"}, {"plain"}, {"'", "plain"}},
        {{"lead", "trail"}, {}, {}},  // blanks belong to the code: these match nothing
    };
    for (const auto& c : cases) {
        const QString in = QString::fromStdString(wire::formatCodeList(c.incoming));
        PickListDialog dialog(dts, QStringLiteral("CODE"), QStringLiteral("Departamento|Não há departamento cadastrado."),
                              false, in);
        std::vector<std::string> prechecked;
        for (int r = 0; r < dialog.rowCount(); ++r)
            if (dialog.isChecked(r)) prechecked.push_back(dialog.code(r).toStdString());
        std::vector<std::string> expectedIn;
        for (int r = 0; r < dialog.rowCount(); ++r)
            for (const auto& code : c.incoming)
                if (dialog.code(r).toStdString() == code) expectedIn.push_back(code);
        EXPECT_EQ(prechecked, expectedIn) << in.toStdString();
        for (const auto& code : c.add) EXPECT_EQ(dialog.checkCode(QString::fromStdString(code), true), 1);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        if (c.out.empty())
            EXPECT_TRUE(dialog.selection().isEmpty());
        else
            EXPECT_EQ(parsed(dialog.selection()), c.out) << dialog.selection().toStdString();
    }
}

// The title is the caption's text before the bar; with no records the text after the bar is
// shown in place of the list and nothing can be chosen.
TEST(PickList, EmptySourceShowsTheTextAfterTheBar) {
    TClientDataSet cds(nullptr, QStringLiteral("qryEquipTrab"));
    TDataSource dts(nullptr, &cds, QStringLiteral("dtsEquipTrab"));
    for (bool open : {false, true}) {
        if (open) cds.loadPacket(codesPacket({}));
        PickListDialog dialog(dts, QStringLiteral("CDEQUIPETRAB"), QString::fromUtf8("Equipe|Não há equipe cadastrada."),
                              false, QString());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Equipe"));
        EXPECT_TRUE(dialog.isEmptyList());
        EXPECT_EQ(dialog.emptyText(), QString::fromUtf8("Não há equipe cadastrada."));
        EXPECT_TRUE(dialog.list()->isHidden());
        EXPECT_TRUE(dialog.selection().isEmpty());
    }
}

// A selection that is no code list (the "T" of all) checks nothing and is not read as a code.
TEST(PickList, SelectionThatIsNoListChecksNothing) {
    TClientDataSet cds(nullptr, QStringLiteral("qryCargo"));
    TDataSource dts(nullptr, &cds, QStringLiteral("dtsCargo"));
    cds.loadPacket(codesPacket({{"T", "Tudo"}, {"A", "Analista"}}));
    PickListDialog dialog(dts, QStringLiteral("CODE"), QStringLiteral("Cargo|Não há cargo cadastrado."), false,
                          QStringLiteral("T"));
    EXPECT_FALSE(dialog.isChecked(0));
    EXPECT_FALSE(dialog.isChecked(1));
}

}  // namespace
}  // namespace vor::fw
