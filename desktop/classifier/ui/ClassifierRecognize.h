// "Classificator": the program's feature classifier, a tree of folders and
// a grid of the codes of the selected folder (scale, number, code,
// description, attributes, symbol picture), edited in place; the folder
// commands and the imports and exports of the classifier.
#pragma once

#include "MLangForm.h"

#include "classifier/ClassifierExport.h"
#include "classifier/ClassifierImport.h"
#include "project/MapServices.h"

#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ClassifierRecognizeForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    enum Column { colScale, colNumber, colCode, colDescription, colAttributes, colImage, kColumns };

    TQVX_ClassifierRecognizeForm(TXNV_Database& paramDatabase, QWidget* owner = nullptr);
    ~TQVX_ClassifierRecognizeForm() override;

    // The one window: created when there is none, else shown.
    static TQVX_ClassifierRecognizeForm* ShowClassifierWindow(TXNV_Database& paramDatabase, QWidget* owner = nullptr);
    static void CloseClassifierWindow();
    static TQVX_ClassifierRecognizeForm* Instance();
    // Called when the window goes (the main window releases its button).
    static void SetClosedHandler(std::function<void()> handler);

    void LoadGroup(int32_t group);
    QTreeWidgetItem* AddFolder(QTreeWidgetItem* node, const std::string& name);
    void DeleteFolder(QTreeWidgetItem* node);
    int32_t DefaultCodeSymbol();
    void RefreshAfterImport(QTreeWidgetItem* node);
    void tbNewClick();
    void tbDeleteClick();
    // The in-place editor over a cell of the grid or a folder's text.
    void OpenCellEditor(int row, int column);
    void OpenNodeEditor(QTreeWidgetItem* node);
    // Stores a picture file as the code's picture (drawings give their
    // preview and their symbol drawing).
    void SampleImageClick(Qt::MouseButton button);
    void EditAttributes();

    void miImportClick();
    void miImportfolderdwgClick();
    void tbImportClick();
    void miExportClick(EClassifierExport form);
    // The rows of the text import window into the selected folder.
    void ImportRows(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                    const std::vector<std::string>& captions);

    int32_t GroupShown() const { return shown_; }
    int32_t SelectedGroup() const;
    int32_t RowID(int row) const;
    QTreeWidgetItem* Root() const { return root_; }
    // A thumbnail of at most 42 x 42 pixels keeping the proportions.
    static QImage Thumbnail(const QImage& picture);

    QSplitter* TntSplitter1;
    QTreeWidget* tvClassificatorTree;
    QTableWidget* dbGridRecognize;
    QToolBar *tbrTree, *tbrGrid;
    QAction *tbNew, *tbDelete, *tbImport, *tbExport;
    QMenu* pmClassificator;
    QAction *miAddFolder, *miDeleteSeleted, *miImport, *miImportfolderdwg, *miExport, *miQCF, *miKml, *miTxt, *miExportYQV,
        *miYQVClassifier;
    QLineEdit* InplaceEditor;
    bool ExportPictures = true;

    // Dialog answers, replaceable by tests.
    std::function<std::string(const std::string& caption, const std::string& filter)> AskOpenFileName;
    // The picture command's file with the 1-based entry of its filter.
    std::function<std::pair<std::string, int>(const std::string& filter)> AskPictureFile;
    // "Select block" on a folder of block previews: the chosen preview, or empty.
    std::function<std::string(const std::string& folder)> AskBlock;
    std::function<std::string(const std::string& filter, const std::string& extension)> AskSaveFileName;
    std::function<std::string(const std::string& caption)> AskFolder;
    std::function<bool(const std::string& question)> AskYesNo;
    std::function<void(const std::string& message)> ShowMessage;
    std::function<std::unique_ptr<TQVX_CoordTemplate>(const std::string& fileName)> AskTemplate;
    std::function<bool(TXNV_LayerProps& style)> AskSymbolStyle;
    // The device transfer (the field-device project list), when the program offers one.
    std::function<void(TQVX_ClassifierRecognizeForm&)> SendToDevice;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The folder tree with its tools, the codes' grid with its tools, the tree's menu, the
    // questions asked and the commands.
    void BuildTreeSide();
    void BuildGridSide();
    void BuildTreeMenu();
    void InstallAskers();
    void ConnectCommands();
    void BuildTree();
    void FillTreeLevel(QTreeWidgetItem* node);
    void AddChildFolders(QTreeWidgetItem* node);
    void LayoutColumns();
    void CommitEditor();
    void CancelEditor();
    int EnsureRow();
    // The picture and, when a file is named, the symbol drawing read from it, stored together.
    void StoreSample(int row, const std::string& drawingFile, const QByteArray& png);
    void ShowError(const std::exception& e);
    RClassifierImportContext ImportContext();
    progress::Report Progress(bool cancellable);
    void StartProgress(const std::string& caption, bool cancellable);
    void StopProgress();

    TXNV_Database& db_;
    QTreeWidgetItem* root_ = nullptr;
    int32_t shown_ = -2, newGroup_ = 0;
    bool loaded_ = false;
    QImage placeholder_;
    QByteArray workingPicture_;
    TXNV_LayerProps workingStyle_;
    int editRow_ = -1, editColumn_ = -1;
    QTreeWidgetItem* editNode_ = nullptr;
    std::string editOld_;
    bool editing_ = false;
};

}  // namespace qvx
