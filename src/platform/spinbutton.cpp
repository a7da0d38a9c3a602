#include "platform/spinbutton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

SpinButton::SpinButton(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    for (QToolButton *button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("spinUp"));
    m_down->setObjectName(QStringLiteral("spinDown"));
    connect(m_up, &QToolButton::clicked, this, &SpinButton::SpinUp);
    connect(m_down, &QToolButton::clicked, this, &SpinButton::SpinDown);
    setFocusPolicy(Qt::StrongFocus);
    // Room for the focus frame around the two arrows.
    setContentsMargins(1, 1, 1, 1);
}

void SpinButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        emit SpinUp();
        break;
    case Qt::Key_Down:
        emit SpinDown();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SpinButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    // A line of the highlight colour in the margin round the arrows: the styles' own focus
    // frame is drawn faintly, or not at all, on a widget that is no button.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SpinButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void SpinButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SpinButton::resizeEvent(QResizeEvent *)
{
    const QRect inner = contentsRect();
    const int half = inner.height() / 2;
    m_up->setGeometry(inner.left(), inner.top(), inner.width(), half);
    m_down->setGeometry(inner.left(), inner.top() + half, inner.width(), inner.height() - half);
}
