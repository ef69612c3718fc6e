#!/usr/bin/python3
"""Hostile input for the printer application's test.

  hostile.py lying-png IN OUT       IN with its header claiming 60000 x 60000 pixels
  hostile.py lying-pwg IN OUT       IN's PWG raster page claiming a million rows
  hostile.py huge-name PORT PRINTER PNG SIZE  Print-Job of PNG with a job-name of SIZE bytes
  hostile.py many PORT PRINTER PNG COUNT      Print-Job of PNG with COUNT job attributes
      both print the answer's HTTP status and IPP status ("200 0x0400")
  hostile.py decode-qr PNG          the text of the QR symbol in PNG (zxing-cpp)
"""
import http.client
import struct
import sys
import zlib


def lying_png(source, target):
    data = bytearray(open(source, "rb").read())
    # IHDR: length, type, width, height, ..., then its CRC over type and fields.
    struct.pack_into(">II", data, 16, 60000, 60000)
    struct.pack_into(">I", data, 29, zlib.crc32(bytes(data[12:29])))
    open(target, "wb").write(data)


def lying_pwg(source, target):
    data = bytearray(open(source, "rb").read())
    # After the 4-byte sync word, cupsHeight sits 376 bytes into the page header.
    struct.pack_into(">I", data, 4 + 376, 1000000)
    open(target, "wb").write(data)


def attribute(tag, name, value):
    name = name.encode()
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value


def print_job(port, printer, document, operation, job):
    uri = "ipp://localhost:%s/ipp/print/%s" % (port, printer)
    body = struct.pack(">BBHI", 2, 0, 0x0002, 1) + b"\x01"
    body += attribute(0x47, "attributes-charset", b"utf-8")
    body += attribute(0x48, "attributes-natural-language", b"en")
    body += attribute(0x45, "printer-uri", uri.encode())
    body += attribute(0x42, "requesting-user-name", b"tester")
    body += attribute(0x49, "document-format", b"image/png")
    body += operation
    if job:
        body += b"\x02" + job
    body += b"\x03" + open(document, "rb").read()
    connection = http.client.HTTPConnection("localhost", int(port), timeout=30)
    connection.request("POST", "/ipp/print/" + printer, body,
                       {"Content-Type": "application/ipp"})
    answer = connection.getresponse()
    reply = answer.read()
    status = struct.unpack(">H", reply[2:4])[0] if len(reply) >= 8 else -1
    print("%d 0x%04x" % (answer.status, status & 0xFFFF))


def decode_qr(path):
    import zxingcpp
    from PIL import Image
    for result in zxingcpp.read_barcodes(Image.open(path)):
        print(result.text)


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "lying-png":
        lying_png(sys.argv[2], sys.argv[3])
    elif command == "lying-pwg":
        lying_pwg(sys.argv[2], sys.argv[3])
    elif command == "huge-name":
        print_job(sys.argv[2], sys.argv[3], sys.argv[4],
                  attribute(0x42, "job-name", b"N" * int(sys.argv[5])), b"")
    elif command == "many":
        print_job(sys.argv[2], sys.argv[3], sys.argv[4], b"", b"".join(
            attribute(0x44, "orvel-x-%d" % i, b"none") for i in range(int(sys.argv[5]))))
    elif command == "decode-qr":
        decode_qr(sys.argv[2])
    else:
        sys.exit(__doc__)
