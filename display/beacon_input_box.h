#pragma once

#include <QPlainTextEdit>

// The beacon input box: a plain text box that stays quick on very long lines and keeps its
// undo history to a bounded size, whatever the operator pastes.
class BeaconInputBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit BeaconInputBox(QWidget *parent = nullptr);

    // Characters taken in since the undo history was last emptied, summed up, beyond which a
    // paste empties the history instead of adding to it: the text keeps every character it
    // took in until then, so that an edit can be undone.
    static constexpr qint64 UNDO_CHARACTER_LIMIT = 2'000'000;

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    void countCharactersTakenIn(int position, int charsRemoved, int charsAdded);
    void pasteWithoutUndo(const QString &pasted);

    qint64 m_charactersTakenIn = 0;
};
