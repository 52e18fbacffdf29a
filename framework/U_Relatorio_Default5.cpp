/*
 * Builds a fixed report frame out of two bands. The page header holds a stretched logo image, a
 * bold title aligned to the band's right and a rule under them. The page footer holds the company
 * line, the emission label with the date and time, the page label with the page number, and a rule
 * on top. The logo is fetched lazily, at most once per image, from whichever print hook fires
 * first.
 */
#include "framework/U_Relatorio_Default5.h"

#include "data/U_Zelta.h"

namespace zelta {

using namespace report;

TF_Relatorio_Default5::TF_Relatorio_Default5(QObject* owner) : Report(owner) {
    setObjectName(QStringLiteral("F_Relatorio_Default5"));
    setUnits(Units::ScreenUnits);
    page() = PageSetup{}; // A4 portrait, 10 mm margins
    setTitle(QStringLiteral("Visualização"));
    firstPageHeader = true;
    lastPageFooter = true;
    printIfEmpty = true;
    // The standard frame's preview shows the whole page.
    previewZoom = ZoomSetting::WholePage;

    QRBand2 = new Band(this, BandType::PageHeader, QStringLiteral("QRBand2"), 56);
    QRImage1 = new Image(QRBand2, QStringLiteral("QRImage1"));
    QRImage1->setBounds(4, 2, 145, 47);
    QRImage1->setStretch(true);
    QRLabel1 =
        new Label(QRBand2, QStringLiteral("QRLabel1"), QStringLiteral("Título do Relatório"));
    QRLabel1->setBounds(400, 20, 316, 19);
    QRLabel1->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    QRLabel1->setAlignment(Alignment::Right);
    QRLabel1->setAlignToBand(true);
    QRShape2 = new Shape(QRBand2, QStringLiteral("QRShape2"), Shape::Kind::HorizontalLine);
    QRShape2->setBounds(0, 52, 718, 2);

    QRBand4 = new Band(this, BandType::PageFooter, QStringLiteral("QRBand4"), 33);
    const QFont footerFont(QStringLiteral("Arial"), 8);
    // Footer texts share one row: top 8, height 15 and an 8-point Arial font, so each caller gives
    // only its left edge.
    auto footerText = [&](TextPrintable* p, double left) {
        p->setBounds(left, 8, 0, 15);
        p->setFont(footerFont);
    };
    QRLabel4 = new Label(QRBand4, QStringLiteral("QRLabel4"),
                         QStringLiteral(" ZELTA - Sistemas Corporativos"));
    footerText(QRLabel4, 0);
    QRLabel4->setAlignToBand(true);
    QRLabel5 = new Label(QRBand4, QStringLiteral("QRLabel5"), QStringLiteral("Emissão:"));
    footerText(QRLabel5, 388);
    QRSysData1 = new SystemData(QRBand4, QStringLiteral("QRSysData1"), SystemData::Kind::DateTime);
    footerText(QRSysData1, 446);
    QRSysData1->setDisplayFormat(QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    QRLabel6 = new Label(QRBand4, QStringLiteral("QRLabel6"), QStringLiteral("Página:"));
    footerText(QRLabel6, 624);
    QRSysData2 =
        new SystemData(QRBand4, QStringLiteral("QRSysData2"), SystemData::Kind::PageNumber);
    footerText(QRSysData2, 672);
    QRSysData2->setAlignment(Alignment::Right);
    QRSysData2->setAlignToBand(true);
    ShapeRodape = new Shape(QRBand4, QStringLiteral("ShapeRodape"), Shape::Kind::HorizontalLine);
    ShapeRodape->setBounds(0, 0, 718, 0);

    // Both hooks lead to CarregaLogotipo, and its tag guard makes the first of them do the work,
    // so the report and the header band can fire in either order.
    BeforePrint = [this](Report& r) { QuickRepBeforePrint(r); };
    QRBand2->BeforePrint = [this](Band& b) { QRBand2BeforePrint(b); };
}

void TF_Relatorio_Default5::QuickRepBeforePrint(Report&) {
    CarregaLogotipo();
}

void TF_Relatorio_Default5::QRBand2BeforePrint(Band&) {
    CarregaLogotipo();
}

void TF_Relatorio_Default5::CarregaLogotipo() {
    // A disabled image is never filled. The tag is set before the fetch, so a fetch that throws is
    // not tried again on the next page.
    if (!QRImage1->enabled() || QRImage1->tag() != 0) return;
    QRImage1->setTag(1);
    try {
        // A null result leaves the image as it was, without a picture.
        if (std::unique_ptr<QImage> logo = LogotipoEmpresa()) QRImage1->setPicture(*logo);
    } catch (const std::exception&) {
        // An unreadable logo only empties the image, and the exception stops here so the print
        // goes on.
        QRImage1->clearPicture();
    }
}

} // namespace zelta
