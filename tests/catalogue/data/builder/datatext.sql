INSERT INTO `DATATEXT` (`TEXTID`, `NAME`) VALUES (1,'Ölfilter'),(2,'Oil filter'),(3,'Brake pad'),(4,'Brake pads\r\nset of 4'),(5,'Tab	here 🚗 \Zend\n');
