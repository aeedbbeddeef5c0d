"""Joins subsets of the static weights of Plus Jakarta Sans into one variable
font (axis wght, default 700: the weight the wordmark is drawn at).

Usage: wordmark_font.py OUT.ttf WEIGHT:SUBSET.ttf ...
Every shipped weight is a master, so each of them comes back exactly and
the weights between them are interpolated from their two neighbours.
"""
import sys

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.ttLib import TTFont

out, *masters = sys.argv[1:]
weights = sorted(int(m.split(":", 1)[0]) for m in masters)
doc = DesignSpaceDocument()
axis = AxisDescriptor()
axis.tag, axis.name = "wght", "Weight"
axis.minimum, axis.default, axis.maximum = weights[0], 700, weights[-1]
doc.addAxis(axis)
for m in masters:
    weight, path = m.split(":", 1)
    src = SourceDescriptor()
    src.path, src.location, src.font = path, {"Weight": int(weight)}, TTFont(path)
    doc.addSource(src)
font, _, _ = varLib.build(doc)
font.save(out)
