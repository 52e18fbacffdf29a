#pragma once

#include "platform/report/Printables.h"

namespace zelta {

// The ERP's standard A4 report frame: company logo, title, a rule under the
// header; a footer with the company line, the emission date and time and the
// page number. Positions are in screen units (see report::Units).
class TF_Relatorio_Default5 : public report::Report {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default5(QObject* owner = nullptr);

    report::Band* QRBand2;
    report::Image* QRImage1;
    report::Label* QRLabel1;
    report::Shape* QRShape2;
    report::Band* QRBand4;
    report::Label* QRLabel4;
    report::Label* QRLabel5;
    report::SystemData* QRSysData1;
    report::Label* QRLabel6;
    report::SystemData* QRSysData2;
    report::Shape* ShapeRodape;

    void QuickRepBeforePrint(report::Report& sender);
    void QRBand2BeforePrint(report::Band& sender);

private:
    // Fetches the company logo once per report; a missing or unreadable
    // logo leaves the image empty and printing goes on.
    void CarregaLogotipo();
};

} // namespace zelta
