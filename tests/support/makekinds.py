#!/usr/bin/python3
"""Documents of the image kinds TIFF's basic tags do not say, made with pikepdf
at test time: inks (Separation, DeviceN), palettes over CMYK, L*a*b*, ICC
spaces and inks, L*a*b* samples, 16-bit samples, ICC-tagged images, 1-bit
images whose palette or /Decode turns them over, inline images without EI,
images drawn by annotations.

Usage: makekinds.py OUTDIR

For each document NAME.pdf it writes NAME.expect, one line per image of the
page in the order the driver counts them (the page's own image first) of
the form

  width height bits samples photometric compression

and NAME-K.samples (K from 0) with what the driver must deliver for that
image once its compression (Deflate, for data passed through as stored) is
undone, computed here from what went into the document (the CIELab
encoding, the palette expanded, the platform's byte order); NAME.inks and
NAME.icc hold the ink names and the profile the page's tags must carry.
"""
import glob
import os
import struct
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name

OUT = sys.argv[1]

# TIFF's numbers.
MINISWHITE, MINISBLACK, RGB, PALETTE, SEPARATED, CIELAB = 0, 1, 2, 3, 5, 8
NONE, DEFLATE = 1, 8


def samples(width, height, n, bits, f):
    """Packed rows (PDF's order: most significant bits, bytes, first) of
    f(x, y, c) for n samples of bits each."""
    out = bytearray()
    for y in range(height):
        acc = nbits = 0
        row = bytearray()
        for x in range(width):
            for c in range(n):
                v = f(x, y, c) & ((1 << bits) - 1)
                if bits == 16:
                    row += struct.pack('>H', v)
                    continue
                acc = acc << bits | v
                nbits += bits
                while nbits >= 8:
                    nbits -= 8
                    row.append((acc >> nbits) & 0xFF)
        if nbits:
            row.append((acc << (8 - nbits)) & 0xFF)
        out += row
    return bytes(out)


def unpack(data, width, height, n, bits):
    """The samples of packed rows, row by row."""
    row_bytes = (width * n * bits + 7) // 8
    values = []
    for y in range(height):
        row = data[y * row_bytes:(y + 1) * row_bytes]
        for i in range(width * n):
            if bits == 16:
                values.append(row[2 * i] << 8 | row[2 * i + 1])
            else:
                bit = i * bits
                values.append((row[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1))
    return values


def new_page(pdf, width, height):
    page = pdf.add_blank_page(page_size=(width, height))
    return page


def image_stream(pdf, data, width, height, bits, space, flate=True, **keys):
    stream = pikepdf.Stream(pdf, zlib.compress(data) if flate else data)
    stream.Type = Name.XObject
    stream.Subtype = Name.Image
    stream.Width = width
    stream.Height = height
    stream.BitsPerComponent = bits
    if space is not None:
        stream.ColorSpace = space
    if flate:
        stream.Filter = Name.FlateDecode
    for k, v in keys.items():
        stream[Name('/' + k)] = v
    return stream


def one_image(name, data, width, height, bits, space, expect, flate=True, inks=None, icc=None, **keys):
    pdf = pikepdf.new()
    page = new_page(pdf, width, height)
    page.Resources = Dictionary(XObject=Dictionary(Im0=image_stream(pdf, data, width, height, bits, space, flate, **keys)))
    page.Contents = pdf.make_stream(b'q %d 0 0 %d 0 0 cm /Im0 Do Q' % (width, height))
    save(pdf, name, [expect], inks, icc)


def save(pdf, name, expects, inks=None, icc=None):
    pdf.save(os.path.join(OUT, name + '.pdf'), compress_streams=False)  # each stream as made here
    with open(os.path.join(OUT, name + '.expect'), 'w') as f:
        for k, e in enumerate(expects):
            w, h, bits, n, photometric, compression, delivered = e
            f.write('%d %d %d %d %d %d\n' % (w, h, bits, n, photometric, compression))
            with open(os.path.join(OUT, '%s-%d.samples' % (name, k)), 'wb') as s:
                s.write(delivered)
    if inks is not None:
        with open(os.path.join(OUT, name + '.inks'), 'w') as f:
            f.write(','.join(inks) + '\n')
    if icc is not None:
        with open(os.path.join(OUT, name + '.icc'), 'wb') as f:
            f.write(icc)


def tint(pdf, n_in, n_out):
    """A type 2 function from n_in (1) inks to n_out alternate components."""
    return Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0] * n_out), C1=Array([1] * n_out), N=1) \
        if n_in == 1 else pdf.make_indirect(pikepdf.Stream(pdf, b'{pop pop pop 0 0 0 0}', FunctionType=4,
                                                           Domain=Array([0, 1] * n_in), Range=Array([0, 1] * n_out)))


def lab_tiff(values, bits, ranges, decode=None):
    """L*a*b* samples in TIFF's CIELab encoding: L* 0..100 as 0..255 (65535),
    a* and b* signed (of 256 a step at 16 bits, least significant byte first)."""
    top = (1 << bits) - 1
    d = decode or [0, 100] + ranges
    out = bytearray()
    for i in range(0, len(values), 3):
        l, a, b = (d[2 * c] + values[i + c] * (d[2 * c + 1] - d[2 * c]) / top for c in range(3))
        if bits == 16:
            out += struct.pack('<H', min(65535, max(0, round(l * 65535 / 100))))
            out += struct.pack('<h', min(32767, max(-32768, round(a * 256))))
            out += struct.pack('<h', min(32767, max(-32768, round(b * 256))))
        else:
            out.append(min(255, max(0, round(l * 255 / 100))))
            out += struct.pack('b', min(127, max(-128, round(a))))
            out += struct.pack('b', min(127, max(-128, round(b))))
    return bytes(out)


def cmyk_profile():
    found = sorted(glob.glob('/usr/share/ghostscript/*/iccprofiles/default_cmyk.icc'))
    return open(found[-1], 'rb').read() if found else None


def rgb_profile():
    from PIL import ImageCms
    return ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()


W, H = 40, 30


def inks_and_palettes():
    # Separation: one ink, its samples as they are.
    data = samples(W, H, 1, 8, lambda x, y, c: x * 6 + y)
    one_image('separation', data, W, H, 8, Array([Name.Separation, Name('/Spot Red'), Name.DeviceCMYK, tint(None, 1, 4)]),
              (W, H, 8, 1, SEPARATED, DEFLATE, data), inks=['Spot Red'])
    # DeviceN of three inks, uncompressed.
    pdf = pikepdf.new()
    data = samples(W, H, 3, 8, lambda x, y, c: (x * 5 + y * 3 + c * 70) & 255)
    space = Array([Name.DeviceN, Array([Name.Gold, Name.Silver, Name.Black]), Name.DeviceCMYK, tint(pdf, 3, 4)])
    page = new_page(pdf, W, H)
    page.Resources = Dictionary(XObject=Dictionary(Im0=image_stream(pdf, data, W, H, 8, space, flate=False)))
    page.Contents = pdf.make_stream(b'q 40 0 0 30 0 0 cm /Im0 Do Q')
    save(pdf, 'devicen', [(W, H, 8, 3, SEPARATED, NONE, data)], inks=['Gold', 'Silver', 'Black'])
    # DeviceN of the process inks: CMYK, without ink tags.
    pdf = pikepdf.new()
    data = samples(W, H, 4, 8, lambda x, y, c: (x * 3 + y * 5 + c * 50) & 255)
    space = Array([Name.DeviceN, Array([Name.Cyan, Name.Magenta, Name.Yellow, Name.Black]), Name.DeviceCMYK, tint(pdf, 4, 4)])
    page = new_page(pdf, W, H)
    page.Resources = Dictionary(XObject=Dictionary(Im0=image_stream(pdf, data, W, H, 8, space)))
    page.Contents = pdf.make_stream(b'q 40 0 0 30 0 0 cm /Im0 Do Q')
    save(pdf, 'devicen_cmyk', [(W, H, 8, 4, SEPARATED, DEFLATE, data)], inks=[])

    # Palettes expanded: over CMYK (2-bit indices), over inks, over L*a*b*, over a CMYK profile.
    table = bytes((i * 40 + c * 60) & 255 for i in range(4) for c in range(4))
    idx = samples(W, H, 1, 2, lambda x, y, c: (x // 5 + y // 4) % 4)
    expanded = b''.join(table[4 * v:4 * v + 4] for v in unpack(idx, W, H, 1, 2))
    one_image('indexed_cmyk', idx, W, H, 2, Array([Name.Indexed, Name.DeviceCMYK, 3, pikepdf.String(table)]),
              (W, H, 8, 4, SEPARATED, NONE, expanded))
    table = bytes([0, 80, 160, 240, 255, 30])
    idx = samples(W, H, 1, 8, lambda x, y, c: (x + y) % 7)  # 6 and up past the table: its last entry
    expanded = bytes(table[min(v, 5)] for v in unpack(idx, W, H, 1, 8))
    one_image('indexed_separation', idx, W, H, 8,
              Array([Name.Indexed, Array([Name.Separation, Name.Spot, Name.DeviceGray, tint(None, 1, 1)]), 5,
                     pikepdf.String(table)]),
              (W, H, 8, 1, SEPARATED, NONE, expanded), inks=['Spot'])
    lab = [(50, 128, 128), (100, 0, 255), (0, 200, 60), (75, 100, 180)]
    table = bytes(v for e in lab for v in e)
    idx = samples(W, H, 1, 4, lambda x, y, c: (x * y) % 4)
    values = [v for i in unpack(idx, W, H, 1, 4) for v in lab[i]]
    one_image('indexed_lab', idx, W, H, 4,
              Array([Name.Indexed, Array([Name.Lab, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]))]), 3,
                     pikepdf.String(table)]),
              (W, H, 8, 3, CIELAB, NONE, lab_tiff(values, 8, [-100, 100, -100, 100])))
    icc = cmyk_profile()
    if icc:
        pdf = pikepdf.new()
        profile = pdf.make_indirect(pikepdf.Stream(pdf, icc, N=4))
        table = bytes((i * 25 + c * 40) & 255 for i in range(8) for c in range(4))
        idx = samples(W, H, 1, 8, lambda x, y, c: (x + 2 * y) % 8)
        expanded = b''.join(table[4 * v:4 * v + 4] for v in unpack(idx, W, H, 1, 8))
        page = new_page(pdf, W, H)
        space = Array([Name.Indexed, Array([Name.ICCBased, profile]), 7, pikepdf.String(table)])
        page.Resources = Dictionary(XObject=Dictionary(Im0=image_stream(pdf, idx, W, H, 8, space)))
        page.Contents = pdf.make_stream(b'q 40 0 0 30 0 0 cm /Im0 Do Q')
        save(pdf, 'indexed_icc_cmyk', [(W, H, 8, 4, SEPARATED, NONE, expanded)], icc=icc)


def lab_and_wide():
    wp = Array([0.9642, 1, 0.8249])
    data = samples(W, H, 3, 8, lambda x, y, c: [x * 6, y * 8, (x * y) & 255][c])
    one_image('lab8', data, W, H, 8, Array([Name.Lab, Dictionary(WhitePoint=wp)]),
              (W, H, 8, 3, CIELAB, NONE, lab_tiff(unpack(data, W, H, 3, 8), 8, [-100, 100, -100, 100])))
    data = samples(W, H, 3, 16, lambda x, y, c: [x * 1600, y * 2100 + 7, (x * y * 41) & 0xFFFF][c])
    one_image('lab16_range', data, W, H, 16, Array([Name.Lab, Dictionary(WhitePoint=wp, Range=Array([-128, 127, -50, 50]))]),
              (W, H, 16, 3, CIELAB, NONE, lab_tiff(unpack(data, W, H, 3, 16), 16, [-128, 127, -50, 50])))
    data = samples(W, H, 1, 16, lambda x, y, c: x * 1500 + y * 37)
    swapped = b''.join(data[i + 1:i + 2] + data[i:i + 1] for i in range(0, len(data), 2))
    one_image('grey16', data, W, H, 16, Name.DeviceGray, (W, H, 16, 1, MINISBLACK, NONE, swapped))
    data = samples(W, H, 3, 16, lambda x, y, c: (x * 1500 + y * 37 + c * 9000) & 0xFFFF)
    swapped = b''.join(data[i + 1:i + 2] + data[i:i + 1] for i in range(0, len(data), 2))
    one_image('rgb16_png', data, W, H, 16, Name.DeviceRGB, (W, H, 16, 3, RGB, NONE, swapped), flate=False)


def polarity_and_ends():
    # An 8 x 8 white square on black, 1 bit, under a palette [white black]:
    # stored 1 for black (index 1), delivered as it shows.
    data = samples(W, H, 1, 1, lambda x, y, c: 0 if 10 <= x < 30 and 8 <= y < 22 else 1)
    one_image('bilevel_palette_turned', data, W, H, 1, Array([Name.Indexed, Name.DeviceGray, 1, pikepdf.String(b'\xff\x00')]),
              (W, H, 1, 1, PALETTE, DEFLATE, data))
    # An inline image the content stream ends in, before "EI".
    pdf = pikepdf.new()
    page = new_page(pdf, W, H)
    grey = samples(W, H, 1, 8, lambda x, y, c: x * 6 + y)
    page.Contents = pdf.make_stream(b'BT ET q 40 0 0 30 0 0 cm BI /W 40 /H 30 /BPC 8 /CS /G ID ' + grey)
    save(pdf, 'inline_without_ei', [(W, H, 8, 1, MINISBLACK, NONE, grey)])
    # An image drawn only by an annotation's appearance (a form field's scan).
    pdf = pikepdf.new()
    page = new_page(pdf, 200, 100)
    image = image_stream(pdf, grey, W, H, 8, Name.DeviceGray)
    form = pdf.make_stream(b'q 40 0 0 30 0 0 cm /Im0 Do Q', Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 40, 30]),
                           Resources=Dictionary(XObject=Dictionary(Im0=image)))
    annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, T=pikepdf.String('scan'),
                                         Rect=Array([20, 10, 100, 70]), F=4, AP=Dictionary(N=form)))
    page.Annots = Array([annot])
    page.Contents = pdf.make_stream(b'BT /F1 12 Tf 10 80 Td (Signature:) Tj ET')
    page.Resources = Dictionary(Font=Dictionary(F1=Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica)))
    save(pdf, 'annotation_image', [(W, H, 8, 1, MINISBLACK, DEFLATE, grey)])
    # Every image of a page: an image with a soft mask, and a stencil.
    pdf = pikepdf.new()
    page = new_page(pdf, W, H)
    alpha = samples(W, H, 1, 8, lambda x, y, c: (x * y) & 255)
    rgb = samples(W, H, 3, 8, lambda x, y, c: (x * 6 + c * 80) & 255)
    stencil = samples(8, 4, 1, 1, lambda x, y, c: (x + y) & 1)
    image = image_stream(pdf, rgb, W, H, 8, Name.DeviceRGB, SMask=image_stream(pdf, alpha, W, H, 8, Name.DeviceGray))
    mask = image_stream(pdf, stencil, 8, 4, 1, None, flate=False, ImageMask=True)
    page.Resources = Dictionary(XObject=Dictionary(Im0=image, Im1=mask))
    page.Contents = pdf.make_stream(b'q 40 0 0 30 0 0 cm /Im0 Do Q q 8 0 0 4 0 0 cm /Im1 Do Q')
    save(pdf, 'images_and_masks', [(W, H, 8, 3, RGB, DEFLATE, rgb),
                                   (W, H, 8, 1, MINISBLACK, DEFLATE, alpha),
                                   (8, 4, 1, 1, MINISBLACK, NONE, stencil)])


def icc_tagged():
    icc = rgb_profile()
    pdf = pikepdf.new()
    profile = pdf.make_indirect(pikepdf.Stream(pdf, zlib.compress(icc), N=3, Filter=Name.FlateDecode))
    data = samples(W, H, 3, 8, lambda x, y, c: (x * 6 + y * c) & 255)
    page = new_page(pdf, W, H)
    page.Resources = Dictionary(XObject=Dictionary(Im0=image_stream(pdf, data, W, H, 8, Array([Name.ICCBased, profile]))))
    page.Contents = pdf.make_stream(b'q 40 0 0 30 0 0 cm /Im0 Do Q')
    save(pdf, 'icc_rgb', [(W, H, 8, 3, RGB, DEFLATE, data)], icc=icc)


os.makedirs(OUT, exist_ok=True)
inks_and_palettes()
lab_and_wide()
polarity_and_ends()
icc_tagged()
