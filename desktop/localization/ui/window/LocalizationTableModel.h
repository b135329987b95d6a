// The control-point table of a localization as the grid shows it: one
// column per field (the window hides those the fit type does not show), the
// cells' texts in the user's units, edits through the session's input rule,
// and the painting of its cells (disabled rows in silver, the type icon,
// residuals tinted by their blunder state in the alignment way).
#pragma once

#include "localization/LocalizationSession.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace qvx {

class TLocalizationTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TLocalizationTableModel(TQVX_LocalizationSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The table changed (rows or cells): the views follow.
    void Refresh();
    bool Editable(int column) const;
    // The text an in-cell editor starts with.
    QString EditText(int row, int column) const;

private:
    TQVX_LocalizationSession& session_;
};

class TLocalizationCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TLocalizationCellDelegate(TQVX_LocalizationSession& session, const bool& alignment, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Emitted when an entry was refused: the window opens the editor again.
    Q_SIGNAL void Refused(const QModelIndex& index, const QString& text) const;

private:
    TQVX_LocalizationSession& session_;
    const bool& alignment_;
};

}  // namespace qvx
