// JPEG pictures decoded by libjpeg: the window's own tiles, and data that is not a JPEG.

#include "Jpeg.h"

#include <QBuffer>
#include <QTest>

class tst_Jpeg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesTheFrameTiles_data();
    void decodesTheFrameTiles();
    void matchesWhatWasEncoded();
    void badDataGivesNullImage_data();
    void badDataGivesNullImage();
};

void tst_Jpeg::decodesTheFrameTiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // The tiles come from the ":/images/" resources, so no file on disk is read.
    QTest::newRow("corner") << "ImgTopLeft.jpg" << QSize(33, 33);
    QTest::newRow("horizontal strip") << "ImgTop.jpg" << QSize(4, 33);
    QTest::newRow("vertical strip") << "ImgLeft.jpg" << QSize(33, 4);
}

void tst_Jpeg::decodesTheFrameTiles()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QImage image = platform::LoadJpeg(":/images/" + name);
    QCOMPARE(image.size(), size);
    // The decoder is expected to give RGB32, whatever the file stores.
    QCOMPARE(image.format(), QImage::Format_RGB32);
}

void tst_Jpeg::matchesWhatWasEncoded()
{
    // A two-colour picture survives the round trip within JPEG's loss.
    QImage source(16, 16, QImage::Format_RGB32);
    // Rows 0 to 7 are almost white and rows 8 to 15 are blue.
    source.fill(QColor(20, 40, 200));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            source.setPixelColor(x, y, QColor(250, 250, 250));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // The sample is encoded with Qt's own JPEG writer so that it can be checked against libjpeg's
    // decoding.
    if (!source.save(&buffer, "JPEG", 95))
        QSKIP("Qt's JPEG writer is not installed; nothing to encode the sample with.");
    const QImage decoded = platform::DecodeJpeg(encoded);
    QCOMPARE(decoded.size(), source.size());
    // The sample points, at rows 2 and 13, lie well away from the colour edge at row 8, where
    // compression blurs the colours. The thresholds leave room for the loss.
    const QColor top = decoded.pixelColor(8, 2), bottom = decoded.pixelColor(8, 13);
    QVERIFY2(top.red() > 230 && top.blue() > 230, qPrintable(top.name()));
    QVERIFY2(bottom.red() < 40 && bottom.blue() > 180, qPrintable(bottom.name()));
}

void tst_Jpeg::badDataGivesNullImage_data()
{
    QTest::addColumn<QByteArray>("data");
    QFile tile(":/images/ImgTopLeft.jpg");
    QVERIFY(tile.open(QIODevice::ReadOnly));
    const QByteArray good = tile.readAll();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a jpeg") << QByteArray("GIF89a and so on");
    // The first 20 bytes of a real tile: a valid start that stops before any picture data.
    QTest::newRow("header only") << good.left(20);
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n", 8);
}

void tst_Jpeg::badDataGivesNullImage()
{
    QFETCH(QByteArray, data);
    // Each row must give a null QImage rather than a partial picture.
    QVERIFY(platform::DecodeJpeg(data).isNull());
}

QTEST_GUILESS_MAIN(tst_Jpeg)
#include "tst_jpeg.moc"
