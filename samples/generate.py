#!/usr/bin/env python3
"""Regenerates the sample templates in this folder (text in code page 1251, CR LF line ends).

The committed files are the source of the sample archives; run this only to change them.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "XX.XX.XXXX-XX.XX"

# One sounding per sample: surface pressure, temperature, humidity, sonde number, burst height.
SOUNDINGS = {
    1: dict(p0=1003.4, t0=-4.2, u0=86, sonde="3041257", burst=31250, wind=(255, 7), grh=156.0),
    2: dict(p0=994.8, t0=12.6, u0=64, sonde="3052811", burst=28470, wind=(310, 4), grh=147.5),
    3: dict(p0=1017.9, t0=-17.8, u0=91, sonde="3060094", burst=26130, wind=(200, 11), grh=212.0),
}
STANDARD = [1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10]


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("cp1251")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def profile(s):
    """Pressure levels with height, temperature, humidity, wind: a standard atmosphere bent by the sample."""
    rows = []
    for p in [s["p0"]] + [p for p in STANDARD if p < s["p0"]]:
        h = 44330.8 * (1 - (p / 1013.25) ** 0.190263) + (s["grh"] if p == s["p0"] else 0)
        if h > s["burst"]:
            break
        t = s["t0"] - 6.5 * min(h, 11000) / 1000 + (0.9 * (h - 20000) / 1000 if h > 20000 else 0)
        u = max(5, s["u0"] - int(h / 250))
        dd = (s["wind"][0] + int(h / 900)) % 360
        ff = s["wind"][1] + int(h / 1100)
        rows.append((p, int(round(h)), t, u, dd, ff))
    return rows


def tu(s):
    return crlf([
        "ТЕХНИЧЕСКИЕ УСЛОВИЯ РАДИОЗОНДА",
        "Тип радиозонда          : МРЗ-3МК",
        f"Заводской номер         : {s['sonde']}",
        "Частота передатчика, МГц: 1680.0",
        "Датчик температуры      : ММТ-1, R0=6812 Ом, B=3190",
        "Датчик влажности        : ДВЭП, Uмин=4 %",
        "Дата калибровки         : 14.11.2023",
    ])


def crd(s):
    lines = ["КООРДИНАТЫ РАДИОЗОНДА", " мин  азимут  угол места  дальность,м  высота,м"]
    for minute in range(0, 100, 5):
        h = min(minute * 330, s["burst"])
        az = (s["wind"][0] + 180 + minute // 3) % 360
        dist = int(minute * 60 * (s["wind"][1] + minute / 10))
        elev = math.degrees(math.atan2(h, max(dist, 1)))
        lines.append(f"{minute:4d}  {az:6d}  {elev:9.2f}  {dist:10d}  {h:8d}")
    return crlf(lines)


def info(s, eol):
    lat, lon = ("LATLO", "LONLO") if eol else ("LATHI", "LONHI")
    return crlf([
        "[Станция]",
        "Индекс=STIND",
        f"Широта={lat}",
        f"Долгота={lon}",
        "[Выпуск]",
        "Год=YYYY-S",
        "Месяц=M-S",
        "День=D-S",
        "Час=H-S",
        "Минута=N-S",
        f"Радиозонд={s['sonde']}",
        "Оболочка=300",
    ])


def rawdata(s):
    lines = ["STIND YYMMDDHHNN LATLO LONLO", "   сек   P,гПа     T,C   U,%   канал"]
    for sec, (p, h, t, u, _, _) in enumerate(profile(s)):
        lines.append(f"{sec * 150:6d} {p:7.1f} {t:7.1f} {u:5d}   {1680.0 + sec * 0.01:7.2f}")
    return crlf(lines)


def tae(s, part):
    lines = [
        f"АЭРОЛОГИЧЕСКАЯ ТАБЛИЦА ТАЭ-{part}",
        "Станция STIND",
        "Начало зондирования   : YYMMDDHHNN",
        "Окончание зондирования: YYMMDDHHNNE",
        "   P,гПа    H,м      T,C   U,%   dd   ff",
    ]
    for p, h, t, u, dd, ff in profile(s)[part - 1::1 if part == 1 else 2]:
        lines.append(f"{p:8.1f} {h:6d} {t:8.1f} {u:5d} {dd:4d} {ff:4d}")
    return crlf(lines)


def kn(s):
    groups = []
    for p, h, t, u, dd, ff in profile(s)[1:]:
        pp = f"{int(p) % 100:02d}" if p >= 100 else f"{int(p):02d}"
        tt = f"{abs(int(round(t * 10))):03d}"
        groups.append(f"{pp}{h % 1000:03d} {tt}{min(u, 99) // 10:02d} {dd // 5 * 5:03d}{ff:02d}")
    body = [" ".join(groups[i:i + 6]) for i in range(0, len(groups), 6)]
    body[-1] += "="
    return crlf([
        "TTAA XXXD1 STIND",
        *body,
        "TTBB XXXD/ STIND 00" + f"{int(s['p0']) % 1000:03d} {abs(int(s['t0'] * 10)):03d}{s['u0'] // 10:02d}",
        "31313 58708 8XXXM=",
    ])


def points(s):
    lines = ["ОСОБЫЕ ТОЧКИ", "  N   P,гПа     T,C   U,%"]
    for n, (p, h, t, u, _, _) in enumerate(profile(s)[::3], 1):
        lines.append(f"{n:3d} {p:7.1f} {t:7.1f} {u:5d}")
    return crlf(lines)


def ground(s):
    return crlf([
        "ПРИЗЕМНЫЙ СЛОЙ  STIND  XXXD",
        f"P={s['p0']:.1f} T={s['t0']:.1f} U={s['u0']} dd={s['wind'][0]} ff={s['wind'][1]}",
        "Облачность 8/6 St, видимость 10 км",
    ])


def layers(s):
    lines = ["СЛОИ  STIND  XXXD", " Hниж   Hверх   dd   ff"]
    for lo in range(0, min(s["burst"], 16000), 2000):
        lines.append(f"{lo:5d} {lo + 2000:7d} {(s['wind'][0] + lo // 900) % 360:4d} {s['wind'][1] + lo // 1100:4d}")
    return crlf(lines)


def prof(s):
    lines = ["ПРОФИЛЬ ВЕТРА", "Дата DDMMYYYY  Время HH:NN", "   H,м   dd   ff"]
    for p, h, t, u, dd, ff in profile(s):
        lines.append(f"{h:6d} {dd:4d} {ff:4d}")
    return crlf(lines)


def grh(s):
    return crlf([f"{s['grh']:.1f}    высота барометра над уровнем моря, м"])


def text_family(prefix, eol):
    for n, s in SOUNDINGS.items():
        d = os.path.join(HERE, f"{prefix}{n}")
        files = {
            ".tu": tu(s), ".crd": crd(s), ".info": info(s, eol),
            ".rawdata" if eol else ".raw": rawdata(s),
            ".tae1": tae(s, 1), ".tae2": tae(s, 2), ".tae3": tae(s, 3), ".kn": kn(s),
            ".spoints" if eol else ".sp": points(s),
            ".glayer" if eol else ".ground": ground(s),
            ".layer" if eol else ".layers": layers(s),
        }
        if not eol:
            files[".prof"] = prof(s)
        for ext, data in files.items():
            write(os.path.join(d, NAME + ext), data)
        write(os.path.join(HERE, f"{prefix}{n}.grh"), grh(s))


def stg(s, layout_type):
    """A raw sounding file: 55-byte head, type byte, 84- or 64-byte middle, 46-byte tail."""
    head = bytearray(55)
    head[0:4] = b"QUV2"
    struct.pack_into("<H", head, 4, 2)             # format version
    struct.pack_into("<f", head, 8, 0.0)           # barometer height, filled in by the tool
    struct.pack_into("<f", head, 12, s["p0"])      # surface pressure
    struct.pack_into("<f", head, 16, s["t0"])      # surface temperature
    struct.pack_into("<i", head, 20, 0)            # station index, filled in by the tool
    head[24:24 + len(s["sonde"])] = s["sonde"].encode("ascii")
    struct.pack_into("<H", head, 40, s["u0"])
    struct.pack_into("<HH", head, 42, *s["wind"])
    mid_len = 64 if layout_type == 1 else 84
    mid = bytearray()
    coeff = [1.0012, -0.0031, 6812.0, 3190.0, 0.986, 4.0, 1680.0, 0.25]
    while len(mid) + 4 <= mid_len:
        mid += struct.pack("<f", coeff[len(mid) // 4 % len(coeff)] * (1 + len(mid) / 1000))
    tail = bytearray(46)
    struct.pack_into("<H", tail, 0, s["burst"] // 10)
    struct.pack_into("<HHH", tail, 26, 1, 1, 2000)  # day, month, year: filled in by the tool
    struct.pack_into("<f", tail, 32, 0.0)          # release time of day
    tail[36] = 0x5A                                  # cleared by the tool
    tail[40:46] = b"ARM-QU"
    return bytes(head) + bytes([layout_type]) + bytes(mid) + bytes(tail)


def edt(s):
    lines = ["АРМ АЭРОЛОГА  РЕЗУЛЬТАТЫ ЗОНДИРОВАНИЯ", f"Радиозонд МРЗ-3МК № {s['sonde']}",
             "   P,гПа    H,м      T,C   U,%   dd   ff"]
    for p, h, t, u, dd, ff in profile(s):
        lines.append(f"{p:8.1f} {h:6d} {t:8.1f} {u:5d} {dd:4d} {ff:4d}")
    lines.append(f"Высота разрыва оболочки: {s['burst']} м")
    return crlf(lines)


def arm_family():
    types = {1: 0, 2: 1, 3: 3}  # long layout, short layout, long layout of sonde type 3
    for n, s in SOUNDINGS.items():
        d = os.path.join(HERE, f"testa{n}")
        write(os.path.join(d, "sounding.edt"), edt(s))
        write(os.path.join(d, "sounding.stg"), stg(s, types[n]))
        write(os.path.join(HERE, f"testa{n}.grh"), grh(s))


if __name__ == "__main__":
    text_family("testt", eol=False)
    text_family("teste", eol=True)
    arm_family()
