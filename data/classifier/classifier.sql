-- The handheld's classifier database: symbol styles, codes and their
-- attributes. GUID columns are 16-byte blobs, each with its text in the
-- column of the same name prefixed by S.
CREATE TABLE SymbolProps (
  SymbolPropsID BLOB, SSymbolPropsID TEXT,
  FontName TEXT, FontSize REAL, FontColor INTEGER, SymbolChar INTEGER,
  FontBold INTEGER, FontItalic INTEGER, FontUnderline INTEGER,
  BackColor INTEGER, FontHalo INTEGER, FontShadow INTEGER);
CREATE TABLE Classifier (
  ID BLOB, SID TEXT, Category TEXT, Code TEXT, Number INTEGER, Description TEXT,
  Scale REAL, SizeImage INTEGER, Image BLOB, SSymbolPropsID TEXT, SymbolPropsID BLOB,
  SizeDWGSymbol INTEGER, DWGSymbol BLOB);
CREATE TABLE Attributes (
  AttributesID BLOB, SAttributesID TEXT, ClassifierID BLOB, SClassifierID TEXT,
  Name TEXT, Value TEXT);
CREATE INDEX ClassifierSID ON Classifier (SID);
CREATE INDEX SymbolPropsSID ON SymbolProps (SSymbolPropsID);
