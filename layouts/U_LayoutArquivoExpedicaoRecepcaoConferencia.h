#pragma once

#include "layouts/LayoutCheck.h"
#include "platform/ui/Form.h"

#include <QKeySequence>
#include <QTimer>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace zelta::i18n {
class Translator;
}

namespace zelta {

class ModeloConferencia;

// The entry that opens it, in the layout list's and the editor's menus: its
// caption in the user's language (1 Portuguese, 2 Spanish, 3 English) and
// its own key, which no other entry of those screens uses.
QString textoConferir(int idioma);
QKeySequence teclaConferir();

// A received file read with a layout: one row a record, one column a field,
// each cell the text found there, marked where the mask or the layout says
// it cannot be right. The file is read a slice at a time behind a progress
// bar, and its rows as the grid scrolls to them, so a file of any size
// opens at once in flat memory.
class TF_LayoutArquivoExpedicaoRecepcaoConferencia : public ui::Form {
    Q_OBJECT
public:
    TF_LayoutArquivoExpedicaoRecepcaoConferencia(QWidget* owner, layout::LayoutAmostra layout,
                                                 QString arquivo);
    ~TF_LayoutArquivoExpedicaoRecepcaoConferencia() override;

    QLabel* LBL_Arquivo;
    QComboBox* CBX_Codificacao; // UTF-8, ISO-8859-1
    QTableView* GRD_Registros;
    QProgressBar* PRB_Progresso;
    QPushButton* BTN_Cancelar;
    QLabel* LBL_Resumo;
    QPushButton* BTN_ProblemaAnterior; // Shift+F8
    QPushButton* BTN_ProximoProblema;  // F8
    QPushButton* BTN_SalvarProblemas;
    i18n::Translator* siLang_F_LayoutArquivoExpedicaoRecepcaoConferencia;

    // Reads the file from its start in the chosen encoding. False, after
    // telling the user, when the file or the layout cannot be read.
    bool Confere();
    void BTN_CancelarClick(QObject* sender);
    void BTN_ProximoProblemaClick(QObject* sender);
    void BTN_ProblemaAnteriorClick(QObject* sender);
    void BTN_SalvarProblemasClick(QObject* sender);
    // The problems of the records read so far, as CSV.
    void SalvaProblemas(const QString& arquivo);

    layout::Conferencia* conferencia() const { return m_conferencia.get(); }
    bool lendo() const { return m_timer.isActive(); }
    // Bytes read between two looks at the screen and the cancel button.
    qint64 FatiaBytes = 4 * 1024 * 1024;

private:
    void passo();
    void fimDaLeitura();
    void atualizaResumo();
    void vaiPara(qint64 registro, int campo);
    int idioma() const;

    layout::LayoutAmostra m_layout;
    QString m_arquivo;
    std::unique_ptr<layout::Conferencia> m_conferencia;
    ModeloConferencia* m_modelo = nullptr;
    QTimer m_timer;
};

} // namespace zelta
