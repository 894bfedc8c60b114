"""Full decode of the PNG files the icon renderer writes, for the package checks."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def check_png(data, size):
    """Raises ValueError unless data is an 8-bit RGBA PNG of size by size pixels whose chunk CRCs,
    inflated image data and filter bytes are all sound."""
    if data[:8] != SIGNATURE:
        raise ValueError("no PNG signature")
    pos, chunks, idat, header = 8, [], b"", None
    try:
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
            if zlib.crc32(kind + body) != crc:
                raise ValueError(f"bad CRC in {kind!r}")
            chunks.append(kind)
            if kind == b"IHDR":
                header = struct.unpack(">IIBB", body[:10])
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        if not chunks or chunks[0] != b"IHDR" or chunks[-1] != b"IEND" or header is None:
            raise ValueError("chunks out of order")
        width, height, depth, colour = header
        if (width, height, depth, colour) != (size, size, 8, 6):
            raise ValueError(f"{width}x{height}, depth {depth}, colour type {colour}")
        pixels = zlib.decompress(idat)
    except (struct.error, zlib.error) as e:
        raise ValueError(str(e)) from e
    stride = 1 + width * 4
    if len(pixels) != stride * height or any(f > 4 for f in pixels[::stride]):
        raise ValueError("image data does not fit the header")
