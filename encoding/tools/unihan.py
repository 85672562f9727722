"""Default letters of Han characters from Unihan, shared by the table and phrase generators.

The first letter of a character's reading, taken from the first of kMandarin, kHanyuPinyin,
kXHC1983 and kTGHZ2013 that gives one; a compatibility ideograph takes the letter of its
canonical equivalent, and a character with no reading at all that of a variant that has one.
The reviewed override list (letter_overrides.txt) has the last word, for a simplified
character and its traditional forms.
"""

import bz2
import re
import unicodedata
from pathlib import Path

UNIHAN_VERSION = "15.0.0"
READING_FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013")
VARIANT_FIELDS = ("kSimplifiedVariant", "kTraditionalVariant", "kZVariant",
                  "kSemanticVariant", "kSpecializedSemanticVariant")


def _lines(path):
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                match = re.match(r"# Unicode version: (\S+)", line)
                if match and match.group(1) != UNIHAN_VERSION:
                    raise SystemExit(f"{path}: Unicode {match.group(1)}, expected {UNIHAN_VERSION}")
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                yield int(parts[0][2:], 16), parts[1], parts[2]


def _code_points(value):
    return [int(m, 16) for m in re.findall(r"U\+([0-9A-F]+)", value)]


def letter_of_syllable(syllable):
    """'zhòng' -> 'Z', 'ǹg' -> 'N'."""
    base = unicodedata.normalize("NFD", syllable)[0].upper()
    if not ("A" <= base <= "Z") or base in "IUV":
        raise SystemExit(f"no initial letter in reading {syllable!r}")
    return base


def first_reading(field, value):
    if field in ("kMandarin",):
        return value.split()[0]
    # "10093.130:xī,lǔ 74609.020:lǔ,xī": the first reading of the first entry.
    return value.split()[0].split(":")[1].split(",")[0]


def load_overrides(path):
    overrides = {}
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        match = re.fullmatch(r"(\S)\s*=\s*([A-Z])", line)
        if not match:
            raise SystemExit(f"{path}:{number}: expected 'character=LETTER'")
        overrides[ord(match.group(1))] = match.group(2)
    return overrides


def load(unihan_dir, overrides_path):
    """Returns (letters, simplified): code point -> letter, traditional -> simplified."""
    unihan_dir = Path(unihan_dir)
    readings = {}
    for cp, field, value in _lines(unihan_dir / "Unihan_Readings.txt.bz2"):
        if field in READING_FIELDS:
            readings.setdefault(cp, {})[field] = first_reading(field, value)
    letters = {}
    for cp, fields in readings.items():
        field = next(f for f in READING_FIELDS if f in fields)
        letters[cp] = letter_of_syllable(fields[field])

    variants = {}
    simplified = {}
    for cp, field, value in _lines(unihan_dir / "Unihan_Variants.txt.bz2"):
        if field in VARIANT_FIELDS:
            variants.setdefault(cp, []).extend(_code_points(value))
        if field == "kSimplifiedVariant":
            target = _code_points(value)[0]
            if target != cp:
                simplified[cp] = target

    for line in (unihan_dir / "UnicodeData.txt").read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        if "COMPATIBILITY IDEOGRAPH" in fields[1] and fields[5]:
            target = int(fields[5], 16)
            if target in letters:
                letters[int(fields[0], 16)] = letters[target]

    for cp, others in variants.items():
        if cp not in letters:
            found = next((letters[o] for o in others if o in letters), None)
            if found:
                letters[cp] = found

    overrides = load_overrides(overrides_path)
    letters.update(overrides)
    # An override of a simplified character holds for its traditional forms too (長 as 长).
    for traditional, target in simplified.items():
        if target in overrides and traditional not in overrides:
            letters[traditional] = overrides[target]
    return letters, simplified
