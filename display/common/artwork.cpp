// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/common/artwork.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

struct Vec3
{
    double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(double k, Vec3 a)
{
    return {k * a.x, k * a.y, k * a.z};
}
double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 unit(Vec3 a)
{
    return (1.0 / std::sqrt(dot(a, a))) * a;
}

// Orthographic view from in front of and above the satellite. The body is the cube
// [-1, 1]^3, z points up.
class View
{
public:
    View(QPointF centre, double scale, double yawDegrees, double pitchDegrees)
        : m_centre(centre), m_scale(scale)
    {
        const double yaw = yawDegrees * PI / 180.0;
        const double pitch = pitchDegrees * PI / 180.0;
        m_right = {std::cos(yaw), -std::sin(yaw), 0.0};
        const Vec3 ahead = {std::sin(yaw), std::cos(yaw), 0.0};
        m_up = std::sin(pitch) * ahead + Vec3{0.0, 0.0, std::cos(pitch)};
        m_towardViewer = std::sin(pitch) * Vec3{0.0, 0.0, 1.0} - std::cos(pitch) * ahead;
    }

    QPointF project(Vec3 p) const
    {
        return m_centre + m_scale * QPointF(dot(p, m_right), -dot(p, m_up));
    }
    QPolygonF project(const std::vector<Vec3> &points) const
    {
        QPolygonF polygon;
        for (const Vec3 &p : points)
            polygon << project(p);
        return polygon;
    }
    double depth(Vec3 p) const { return dot(p, m_towardViewer); }
    bool faces(Vec3 normal) const { return dot(normal, m_towardViewer) > 0.0; }

private:
    QPointF m_centre;
    double m_scale;
    Vec3 m_right, m_up, m_towardViewer;
};

struct Colours
{
    QColor cell, paddleFrame, body, bodyCell, line, antenna;
};

struct Detail
{
    int cellColumns, cellRows;
    bool bodyDetails; // lens, body-mounted cells, second antenna
    double lineWidth;
};

// Scales each channel alike, so a grey stays grey.
QColor shaded(const QColor &base, double factor)
{
    auto channel = [factor](int c) { return std::clamp(int(std::lround(c * factor)), 0, 255); };
    return QColor(channel(base.red()), channel(base.green()), channel(base.blue()));
}

double lighting(Vec3 normal)
{
    // From the upper left, so the top and the two visible sides differ in tone.
    const Vec3 light = unit({-0.6, -0.2, 0.75});
    return 0.35 + 0.75 * std::max(0.0, dot(unit(normal), light));
}

// A flat quad given by a corner and its two edge vectors.
struct Quad
{
    Vec3 origin, across, along;

    Vec3 at(double u, double v) const { return origin + u * across + v * along; }
    std::vector<Vec3> corners(double u0, double v0, double u1, double v1) const
    {
        return {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)};
    }
    Vec3 normal() const { return cross(across, along); }
};

void drawCells(QPainter &painter, const View &view, const Quad &quad, int columns, int rows,
               double margin, const QColor &fill)
{
    painter.setBrush(fill);
    const double gap = margin * 0.6;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const double u0 = margin + c * (1.0 - 2 * margin) / columns;
            const double v0 = margin + r * (1.0 - 2 * margin) / rows;
            const double u1 = margin + (c + 1) * (1.0 - 2 * margin) / columns - gap;
            const double v1 = margin + (r + 1) * (1.0 - 2 * margin) / rows - gap;
            painter.drawPolygon(view.project(quad.corners(u0, v0, u1, v1)));
        }
    }
}

struct Paddle
{
    Quad panel;
    Vec3 hinge; // middle of the body's edge the paddle swings from
    double depth;
};

// Four paddles hinged at the body's lower edges, swung out and a little upwards.
std::vector<Paddle> paddles(const View &view)
{
    const double lift = 12.0 * PI / 180.0;
    const double length = 2.5;
    const double halfWidth = 0.85;
    const double offset = 0.18; // hinge arm between the body and the paddle
    std::vector<Paddle> result;
    const Vec3 outwards[] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const Vec3 &out : outwards) {
        const Vec3 side = cross({0, 0, 1}, out);
        const Vec3 hinge = out + Vec3{0, 0, -0.9};
        const Vec3 direction = std::cos(lift) * out + Vec3{0, 0, std::sin(lift)};
        const Vec3 inner = hinge + offset * direction;
        Paddle paddle;
        paddle.panel = {inner - halfWidth * side, 2 * halfWidth * side, length * direction};
        paddle.hinge = hinge;
        paddle.depth = view.depth(paddle.panel.at(0.5, 0.5));
        result.push_back(paddle);
    }
    std::sort(result.begin(), result.end(),
              [](const Paddle &a, const Paddle &b) { return a.depth < b.depth; });
    return result;
}

void drawPaddle(QPainter &painter, const View &view, const Paddle &paddle, const Colours &colours,
                const Detail &detail)
{
    Vec3 normal = paddle.panel.normal();
    if (!view.faces(normal))
        normal = -1.0 * normal;
    const double light = lighting(normal);

    // Two short arms from the body to the paddle's inner edge.
    painter.setPen(QPen(colours.line, detail.lineWidth * 1.6, Qt::SolidLine, Qt::RoundCap));
    for (double u : {0.2, 0.8}) {
        const Vec3 onHinge = paddle.hinge + (u - 0.5) * paddle.panel.across;
        painter.drawLine(view.project(onHinge), view.project(paddle.panel.at(u, 0.0)));
    }

    painter.setPen(QPen(colours.line, detail.lineWidth));
    painter.setBrush(shaded(colours.paddleFrame, light));
    painter.drawPolygon(view.project(paddle.panel.corners(0, 0, 1, 1)));
    painter.setPen(QPen(shaded(colours.cell, 0.6), detail.lineWidth * 0.5));
    drawCells(painter, view, paddle.panel, detail.cellColumns, detail.cellRows, 0.05,
              shaded(colours.cell, light));
}

void drawAntenna(QPainter &painter, const View &view, Vec3 foot, Vec3 tip, const Colours &colours,
                 const Detail &detail)
{
    painter.setPen(QPen(colours.antenna, detail.lineWidth * 1.3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(view.project(foot), view.project(tip));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.antenna);
    const double knob = detail.lineWidth * 1.6;
    painter.drawEllipse(view.project(tip), knob, knob);
}

void drawBody(QPainter &painter, const View &view, const Colours &colours, const Detail &detail)
{
    // The cube's six faces as corner plus edge vectors, normals pointing out.
    const Quad faces[] = {
        {{-1, -1, 1}, {2, 0, 0}, {0, 2, 0}},  // top
        {{-1, -1, -1}, {0, 2, 0}, {2, 0, 0}}, // bottom
        {{1, -1, -1}, {0, 2, 0}, {0, 0, 2}},  // +x
        {{-1, 1, -1}, {0, -2, 0}, {0, 0, 2}}, // -x
        {{1, 1, -1}, {-2, 0, 0}, {0, 0, 2}},  // +y
        {{-1, -1, -1}, {2, 0, 0}, {0, 0, 2}}, // -y
    };
    for (const Quad &face : faces) {
        if (!view.faces(face.normal()))
            continue;
        const double light = lighting(face.normal());
        painter.setPen(QPen(colours.line, detail.lineWidth));
        painter.setBrush(shaded(colours.body, light));
        painter.drawPolygon(view.project(face.corners(0, 0, 1, 1)));
        if (!detail.bodyDetails)
            continue;
        const bool top = face.normal().z > 0.0;
        if (top) {
            // Sensor plate with a lens in the middle of the top face.
            painter.setBrush(shaded(colours.body, light * 0.8));
            painter.drawPolygon(view.project(face.corners(0.3, 0.3, 0.7, 0.7)));
            painter.setBrush(shaded(colours.bodyCell, light));
            QPolygonF lens;
            for (int i = 0; i < 24; ++i) {
                const double a = 2 * PI * i / 24;
                lens << view.project(face.at(0.5 + 0.11 * std::cos(a), 0.5 + 0.11 * std::sin(a)));
            }
            painter.drawPolygon(lens);
        } else {
            // Body-mounted cells on the side faces, with the structure's rails left bare.
            painter.setPen(QPen(shaded(colours.bodyCell, 0.6), detail.lineWidth * 0.5));
            const Quad inset = {face.at(0.1, 0.12), 0.8 * face.across, 0.76 * face.along};
            drawCells(painter, view, inset, 2, 1, 0.04, shaded(colours.bodyCell, light));
        }
    }
}

void drawSatellite(QPainter &painter, const View &view, const Colours &colours,
                   const Detail &detail)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<Paddle> all = paddles(view);
    const double bodyDepth = view.depth({0, 0, 0});

    // Painter's order: paddles behind the body, the body, then the paddles in front.
    for (const Paddle &paddle : all) {
        if (paddle.depth < bodyDepth)
            drawPaddle(painter, view, paddle, colours, detail);
    }
    drawBody(painter, view, colours, detail);
    drawAntenna(painter, view, {-0.75, 0.75, 1.0}, {-1.7, 1.5, 2.6}, colours, detail);
    if (detail.bodyDetails)
        drawAntenna(painter, view, {0.75, -0.75, 1.0}, {1.3, -1.4, 2.3}, colours, detail);
    for (const Paddle &paddle : all) {
        if (paddle.depth >= bodyDepth)
            drawPaddle(painter, view, paddle, colours, detail);
    }
}

} // namespace

void paintProgramIcon(QPainter &painter, int size)
{
    // Drawn on a 64-pixel grid and scaled, so every size is the same picture.
    painter.scale(size / 64.0, size / 64.0);
    const View view(QPointF(32, 33), 8.6, 40.0, 55.0);
    const Colours colours = {QColor(40, 80, 170), QColor(215, 220, 230), QColor(225, 185, 80),
                             QColor(40, 80, 170), QColor(40, 45, 60),    QColor(40, 45, 60)};
    drawSatellite(painter, view, colours, {2, 3, false, 0.7});
}

QImage programIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintProgramIcon(painter, size);
    painter.end();
    return image;
}

QIcon programIcon()
{
    return QIcon(QPixmap::fromImage(programIconImage(64)));
}

QPixmap satellitePicture()
{
    QImage image(329, 251, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Off-centre to the left and kept clear of the top and bottom edge: the Info window
    // cuts off the picture's right edge and lays labels over its corners.
    const View view(QPointF(154, 132), 36.0, 30.0, 28.0);
    const Colours colours = {QColor(70, 70, 70), QColor(200, 200, 200), QColor(190, 190, 190),
                             QColor(85, 85, 85), QColor(40, 40, 40),    QColor(30, 30, 30)};
    drawSatellite(painter, view, colours, {3, 5, true, 1.0});
    painter.end();
    return QPixmap::fromImage(image);
}
