// html_paper_pdf OUT.pdf: typesets the HTML paper on standard input (from
// paper_source --html) into a PDF with Qt's own PDF writer: A4, one column of
// 10-point DejaVu Serif, fonts embedded as TrueType subsets. A second kind of
// producer beside groff for the extraction benchmark.

#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: html_paper_pdf OUT.pdf < paper.html\n");
        return 2;
    }
    // No window is shown: the offscreen platform needs no X display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QTextDocument document;
    document.setDefaultFont(QFont("DejaVu Serif", 10));
    document.setHtml(in.readAll());

    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setTitle("A made-up paper");
    writer.setCreator("html_paper_pdf");
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document.print(&writer);
    return 0;
}
