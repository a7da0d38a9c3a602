#pragma once

#include <QWidget>

class QToolButton;

// A small up/down spin button: two stacked arrow buttons that report SpinUp and SpinDown; the
// value it changes lives elsewhere (txtDelay). Holding a button repeats. The spinner as a whole
// is in the tab order (its two halves are not): Up and Down then act as its buttons.
class SpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit SpinButton(QWidget *parent = nullptr);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void SpinUp();
    void SpinDown();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QToolButton *m_up;
    QToolButton *m_down;
};
