#!/usr/bin/env python3
"""Writes hand-made hostile PDFs into OUT_DIR for trying the PDF reading by hand:

    scripts/make-hostile-pdfs.py OUT_DIR
    for f in OUT_DIR/*.pdf; do time build/bin/velloquin-cli "$f"; done

huge-count.pdf      page tree claims 2,000,000,000 pages
kids-cycle.pdf      page tree lists itself among its kids
form-recursion.pdf  a form that draws itself
deep-nesting.pdf    a million nested arrays in the content
many-glyphs.pdf     two million text operators on one page (20 KB compressed)
flate-bomb.pdf      1 MB content stream that inflates to 1 GB of blanks
shared-bomb.pdf     20 pages sharing one stream that inflates to 100 MB (105 KB file)

The last two are slow by design: the PDF library has to parse every inflated
byte, and a page tree may point at the same stream any number of times.
"""
import os
import sys
import zlib


def pdf(objects, root=1):
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return out


def stream(data, extra=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def inflating_to(prefix, blanks):
    packer = zlib.compressobj(9)
    packed = packer.compress(prefix)
    block = b" " * (1 << 20)
    for _ in range(blanks >> 20):
        packed += packer.compress(block)
    return packed + packer.flush()


CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
ONE_KID = b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
TEXT = b"BT /F1 12 Tf 72 700 Td (hello world) Tj ET"
PAGE = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        b"/XObject << /X1 6 0 R >> >> /Contents 5 0 R >>")
EMPTY = stream(b"")


def files():
    yield "huge-count.pdf", pdf([CATALOG, b"<< /Type /Pages /Kids [4 0 R] /Count 2000000000 >>", FONT, PAGE,
                                 stream(TEXT), EMPTY])
    yield "kids-cycle.pdf", pdf([CATALOG, b"<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 >>", FONT, PAGE,
                                 stream(TEXT), EMPTY])
    form = stream(b"/X1 Do " + TEXT, b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                  b"/Resources << /XObject << /X1 6 0 R >> /Font << /F1 3 0 R >> >>")
    yield "form-recursion.pdf", pdf([CATALOG, ONE_KID, FONT, PAGE, stream(b"/X1 Do " + TEXT), form])
    yield "deep-nesting.pdf", pdf([CATALOG, ONE_KID, FONT, PAGE, stream(b"[" * 1000000 + b"] " + TEXT), EMPTY])
    glyphs = zlib.compress(b"BT /F1 1 Tf " + b"(a) Tj " * 2000000 + b"ET", 9)
    yield "many-glyphs.pdf", pdf([CATALOG, ONE_KID, FONT, PAGE, stream(glyphs, b"/Filter /FlateDecode"), EMPTY])
    yield "flate-bomb.pdf", pdf([CATALOG, ONE_KID, FONT, PAGE,
                                 stream(inflating_to(TEXT, 1 << 30), b"/Filter /FlateDecode"), EMPTY])
    pages = 20
    kids = b" ".join(b"%d 0 R" % (6 + i) for i in range(pages))
    shared = [CATALOG, b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages, FONT, EMPTY,
              stream(inflating_to(TEXT, 100 << 20), b"/Filter /FlateDecode")]
    shared += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               b"/Contents 5 0 R >>"] * pages
    yield "shared-bomb.pdf", pdf(shared)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-hostile-pdfs.py OUT_DIR")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, content in files():
        with open(os.path.join(sys.argv[1], name), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
