#!/usr/bin/env python3
"""Copies the font files the launcher loads out of the @expo-google-fonts npm packages."""
import shutil
import sys
from pathlib import Path

src = Path(sys.argv[1])
dst = Path(sys.argv[2])
files = {
    "montserrat/400Regular/Montserrat_400Regular.ttf": "Montserrat/static/Montserrat-Regular.ttf",
    "montserrat/600SemiBold/Montserrat_600SemiBold.ttf": "Montserrat/static/Montserrat-SemiBold.ttf",
    "montserrat/700Bold/Montserrat_700Bold.ttf": "Montserrat/static/Montserrat-Bold.ttf",
    "poppins/600SemiBold/Poppins_600SemiBold.ttf": "Poppins/Poppins-SemiBold.ttf",
    "montserrat/LICENSE_FONT": "Montserrat/OFL.txt",
    "poppins/LICENSE_FONT": "Poppins/OFL.txt",
}
for s, d in files.items():
    target = dst / d
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(src / s, target)
